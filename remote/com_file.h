#pragma once
// Which port the receiver is on: the first line of "com.txt" in the working
// directory, or COM7 when the file names none.
#include <cstddef>
#include <string>
#include <string_view>

// The port tried when "com.txt" names none.
inline constexpr const char* kDefaultPort = "COM7";

// What the first line of "com.txt" is, from the file's bytes. The whole
// content must be UTF-8; the line ends at LF, CR or CR LF and is taken as it
// stands (blanks and a byte-order mark stay).
struct ComLine {
  bool ok = false;
  std::string line;   // the first line, without its line end (when ok)
  std::string error;  // why the bytes are not a text (when not ok)
};
ComLine com_first_line(std::string_view bytes);

// How much of "com.txt" is read: its first line must end within these bytes.
constexpr std::size_t kComReadLimit = 4096;

// What "com.txt" names.
struct ComFile {
  std::string port = kDefaultPort;  // the file's first line, or COM7 when it names none
  // Why the file names none, as the console says it: "com.TXT not found",
  // "no access" or "com error：" and the reason. Empty when it names a port.
  std::string problem;
};

// Reads "com.txt" of the working directory. A missing or unreadable file,
// one that is not a regular file or whose first line is longer than
// kComReadLimit bytes names no port. Nothing here logs.
ComFile read_com_file();
