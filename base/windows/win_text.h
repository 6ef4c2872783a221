#pragma once
// Text at the Windows API boundary: the system's wide (UTF-16) strings and
// its error codes, turned into the UTF-8 the rest of the program uses.
#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for an error code (GetLastError()), in UTF-8 and
// without its trailing line break. The two "not found" codes read as on
// POSIX, so a missing item gives the same line on every platform.
std::string win_error_text(unsigned long code);

// The folder of the running executable, without a trailing separator.
std::wstring exe_folder();
