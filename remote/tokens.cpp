#include "remote/tokens.h"

#include <cstdio>

namespace {

// Single quotes, unless the bytes hold a single quote and no double one.
char literal_quote(std::string_view bytes) {
  const bool single = bytes.find('\'') != std::string_view::npos;
  const bool dbl = bytes.find('"') != std::string_view::npos;
  return single && !dbl ? '"' : '\'';
}

}  // namespace

std::string byte_literal_body(std::string_view bytes) {
  const char quote = literal_quote(bytes);
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string byte_literal(std::string_view bytes) {
  const char quote = literal_quote(bytes);
  return std::string("b") + quote + byte_literal_body(bytes) + quote;
}
