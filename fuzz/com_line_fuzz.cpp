// The first line of "com.txt", a file anyone can write: any bytes give
// either the first line of a UTF-8 text or a reason, never a crash.
// Reader: com_first_line.
// Needs: remote/com_file.h
#include "fuzz/support/fuzz_support.h"
#include "remote/com_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  const ComLine r = com_first_line(in);
  fuzz::check(r.ok == fuzz::valid_utf8(in), "accepted exactly the valid UTF-8 texts");
  if (r.ok) {
    fuzz::check(r.line == in.substr(0, in.find_first_of("\r\n")), "the line up to CR or LF",
                r.line);
  } else {
    fuzz::check(!r.error.empty() && r.line.empty(), "a rejected file names why, and no line");
  }
  return 0;
}
