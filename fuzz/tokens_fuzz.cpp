// A chunk from the receiver's serial port: any bytes. Its byte-string
// literal (the console line) is printable ASCII and reads back as exactly
// those bytes.
// Readers: byte_literal.
// Needs: remote/tokens.h
#include "fuzz/support/fuzz_support.h"
#include "remote/tokens.h"

namespace {

// Reads a literal as Python reads b'...' / b"...": the inverse we expect.
bool read_literal(const std::string& lit, std::string& out) {
  if (lit.size() < 3 || lit[0] != 'b') return false;
  const char quote = lit[1];
  if ((quote != '\'' && quote != '"') || lit.back() != quote) return false;
  for (size_t i = 2; i + 1 < lit.size(); ++i) {
    const char c = lit[i];
    if (c == quote) return false;  // an unescaped quote would end the literal
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= lit.size()) return false;
    static const std::string_view kNamed = "\\'\"nrt", kMeaning = "\\'\"\n\r\t";
    if (const size_t k = kNamed.find(lit[i]); k != std::string_view::npos) {
      out += kMeaning[k];
    } else if (lit[i] == 'x' && i + 3 < lit.size()) {
      const std::string hex = lit.substr(i + 1, 2);
      if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
      out += static_cast<char>(std::stoi(hex, nullptr, 16));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view chunk = fuzz::bytes(data, size);

  const std::string lit = byte_literal(chunk);
  for (char c : lit) fuzz::check(c >= 0x20 && c < 0x7f, "the console line is printable ASCII", lit);
  std::string back;
  fuzz::check(read_literal(lit, back), "a well-formed literal", lit);
  fuzz::check(back == chunk, "the literal reads back as the chunk", lit);

  return 0;
}
