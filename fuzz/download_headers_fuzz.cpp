// The header lines of a download's answers: a server's bytes, read for the
// file's length that the progress shows. Whatever comes, the reader neither
// crashes nor reads a length that is not in the line, and a Content-Range
// of the rest names the whole file.
// Reader: file_length_after.
// Needs: net/download.h
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "net/download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::bytes(data, size);
  std::uint64_t known = 0;
  for (std::uint64_t offset : {std::uint64_t(0), std::uint64_t(100)}) {
    std::string_view lines = rest;
    while (!lines.empty()) {
      const std::string line = fuzz::take_line(lines);
      const std::uint64_t before = known;
      known = file_length_after(line, offset, known);
      if (known != before && known != 0 && line.find(std::to_string(known)) == std::string::npos)
        fuzz::fail("a length that is not in the line", line);
    }
  }
  const std::string range = "Content-Range: bytes 100-199/200\r\n";
  if (file_length_after(range, 100, 0) != 200) fuzz::fail("the range's whole length");
  return 0;
}
