#include "base/console_text.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"

namespace {

// Length of the valid UTF-8 character at `at` and its code point, or 0.
std::size_t next_char(std::string_view s, std::size_t at, char32_t& cp) {
  return utf8_char_at(s, at, cp);
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
bool is_space_control(char32_t cp) {
  return cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r';
}

std::string hex(const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t limit) {
  std::size_t at = 0, chars = 0;
  char32_t cp;
  while (at < text.size() && chars < limit) {
    const std::size_t len = next_char(text, at, cp);
    at += len ? len : 1;  // a stray byte counts as one character
    ++chars;
  }
  if (at >= text.size()) return std::string(text);
  std::size_t left = 0;
  for (std::size_t i = at; i < text.size();) {
    const std::size_t len = next_char(text, i, cp);
    i += len ? len : 1;
    ++left;
  }
  return std::string(text.substr(0, at)) + "…（省略 " + std::to_string(left) + " 字）";
}

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp;
    const std::size_t len = next_char(text, at, cp);
    if (len == 0) {
      out += hex("\\x%02x", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (cp == '\t')
      out += "\\t";
    else if (cp == '\n')
      out += "\\n";
    else if (cp == '\r')
      out += "\\r";
    else if (cp < 0x20 || cp == 0x7F)
      out += hex("\\x%02x", static_cast<unsigned>(cp));
    else if (is_control(cp))
      out += hex("\\u%04x", static_cast<unsigned>(cp));
    else
      out.append(text.substr(at, len));
    at += len;
  }
  return out;
}

std::string one_line_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp;
    const std::size_t len = next_char(text, at, cp);
    if (len == 0) {
      ++at;
      continue;
    }
    if (is_space_control(cp))
      out += ' ';
    else if (!is_control(cp))
      out.append(text.substr(at, len));
    at += len;
  }
  return out;
}

std::string shown(std::string_view text) { return visible_text(cut_text(text, kOutsideTextLimit)); }
