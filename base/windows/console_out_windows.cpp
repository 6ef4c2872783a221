// The console on Windows: the C library's stream, which the UTF-8 code page
// and the console's text mode go through. A console cannot be asked whether
// it takes text, so the stop is not looked at: the writer of the program's
// console lives as long as the process.
#include "base/console_writer.h"
#include "base/log.h"

void write_console(std::string_view text, std::stop_token) { write_to_standard_output(text); }
