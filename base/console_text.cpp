#include "base/console_text.h"

#include <cstdint>
#include <cstdio>

#include "base/utf8.h"

namespace {

// Calls `each(piece, cp)` for every character of `text` in order; a byte
// that begins no valid UTF-8 character comes alone, with cp = kStray.
constexpr char32_t kStray = 0xFFFFFFFF;
template <class Each>
void each_char(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp;
    std::size_t len = utf8_char_at(text, at, cp);
    if (len == 0) {
      len = 1;
      cp = kStray;
    }
    each(text.substr(at, len), cp);
    at += len;
  }
}

// The line and paragraph separators end a line wherever Unicode is
// followed (terminals, editors, the focused window of a paste), as a line
// feed does.
bool is_separator(char32_t cp) { return cp == 0x2028 || cp == 0x2029; }
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_separator(cp); }
bool is_space_control(char32_t cp) {
  return cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || is_separator(cp);
}

std::string hex(const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t limit) {
  // A stray byte counts as one character.
  std::size_t kept_bytes = 0, chars = 0;
  each_char(text, [&](std::string_view piece, char32_t) {
    if (chars++ < limit) kept_bytes += piece.size();
  });
  if (chars <= limit) return std::string(text);
  return std::string(text.substr(0, kept_bytes)) + "…（省略 " + std::to_string(chars - limit) +
         " 字）";
}

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  each_char(text, [&](std::string_view piece, char32_t cp) {
    if (cp == kStray)
      out += hex("\\x%02x", static_cast<unsigned char>(piece[0]));
    else if (cp == '\t')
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
      out.append(piece);
  });
  return out;
}

std::string one_line_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  each_char(text, [&](std::string_view piece, char32_t cp) {
    if (cp == kStray) return;
    if (is_space_control(cp))
      out += ' ';
    else if (!is_control(cp))
      out.append(piece);
  });
  return out;
}

std::string shown(std::string_view text) { return visible_text(cut_text(text, kOutsideTextLimit)); }
