#pragma once
// Text at the Windows API boundary: the system's wide (UTF-16) strings and
// its error codes, turned into the UTF-8 the rest of the program uses.
#include <string>
#include <string_view>

#include "base/status.h"

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A failed Windows call as a Status, as os_error (base/os_error.h) does for
// errno: "CONTEXT: TEXT", or TEXT alone when `context` is empty, with the
// kind the code means. `code` is GetLastError()'s; the text is the system's
// message in UTF-8 without its line break, and the two "not found" codes
// read as on POSIX, so a missing item gives the same line on every platform.
Status os_error(std::string_view context, unsigned long code);

// The folder of the running executable, without a trailing separator.
std::wstring exe_folder();
