// The console on Windows: the C library's stream, which the UTF-8 code page
// and the console's text mode go through.
#include "base/console_writer.h"
#include "base/log.h"

void write_console(std::string_view text) { write_to_standard_output(text); }
