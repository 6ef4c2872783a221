/*
 * Turns the bytes of a fetched page into UTF-8. The charset parameter is cut out of the
 * lower-cased Content-Type value and looked up in a table of names, and the result picks the
 * route. UTF-8, also the fallback, goes through utf8_repaired; the single-byte charsets are mapped
 * byte by byte to code points and encoded again.
 */
#include "net/page_text.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "base/trim.h"
#include "base/utf8.h"

namespace {

// windows-1252 where it differs from Latin-1 (0x80-0x9F); 0 = unassigned.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum class Charset { Utf8, Latin1, Ascii, Cp1252 };

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim_blanks(std::string_view s) {
  return std::string(trim(s, {" ", "\t", "\r", "\n"}));
}

// The charset parameter of a Content-Type value, lower case, or "".
std::string charset_of(const std::string& content_type) {
  const std::string ct = lower(content_type);
  std::size_t at = ct.find(';');
  // Starting at the first ';' skips the media type itself.
  while (at != std::string::npos) {
    std::size_t next = ct.find(';', at + 1);
    std::string param = trim_blanks(std::string_view(ct).substr(
        at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    // Only a prefix test; the '=' check below turns away a longer name, yet "charset = latin1"
    // passes.
    if (param.rfind("charset", 0) == 0) {
      std::string rest = trim_blanks(std::string_view(param).substr(7));
      if (!rest.empty() && rest[0] == '=') {
        std::string value = trim_blanks(std::string_view(rest).substr(1));
        // The size test keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        return value;
      }
    }
    at = next;
  }
  return "";
}

// Matches exactly, so the name must already be lower case.
Charset charset_named(const std::string& name) {
  static const std::vector<std::pair<std::string_view, Charset>> names = {
      {"iso-8859-1", Charset::Latin1},   {"iso8859-1", Charset::Latin1},
      {"iso_8859-1", Charset::Latin1},   {"latin1", Charset::Latin1},
      {"latin-1", Charset::Latin1},      {"l1", Charset::Latin1},
      {"us-ascii", Charset::Ascii},      {"ascii", Charset::Ascii},
      {"windows-1252", Charset::Cp1252}, {"cp1252", Charset::Cp1252},
  };
  for (const auto& [n, cs] : names) {
    if (name == n) return cs;
  }
  return Charset::Utf8;  // "utf-8", nothing, or a charset we do not know
}

}  // namespace

std::string decode_page_text(const std::string& bytes, const std::string& content_type) {
  const Charset cs = charset_named(charset_of(content_type));
  if (cs == Charset::Utf8) return utf8_repaired(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    // A Latin-1 byte is its own code point: 0xE9 becomes U+00E9.
    char32_t cp = b;
    if (b >= 0x80 && cs == Charset::Ascii) cp = kReplacementCharacter;
    if (b >= 0x80 && b <= 0x9F && cs == Charset::Cp1252) {
      // 0x80 reads entry 0, U+20AC; 0x81 reads a 0 and becomes U+FFFD.
      cp = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : kReplacementCharacter;
    }
    append_utf8(out, cp);
  }
  return out;
}
