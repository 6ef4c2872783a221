/*
 * Checks, repairs and converts UTF-8 text. sequence_at judges the bytes at one position, and
 * valid_up_to walks with it to the first position that fails; the validity test, the error text
 * and the repair all rest on these two. next_code_point decodes without such a check, so
 * utf8_char_at validates and utf8_code_points repairs before calling it, while utf8_to_latin1
 * leaves that to its caller. append_utf8 is the shared encoder for the conversions and for the
 * repair's replacement character. Nothing is kept between calls.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// What is at one position of the bytes.
struct Sequence {
  enum Kind {
    Valid,     // `length` bytes of one character
    BadStart,  // the byte cannot start a character
    CutShort,  // the bytes end inside the character
    BadNext,   // the byte at `bad_at` does not continue it
  } kind = Valid;
  std::size_t length = 1;  // Valid: the character's bytes; else the maximal invalid part
  std::size_t bad_at = 0;  // BadNext: the position of the offending byte
};

// Needs i < n, as p[i] is read unchecked. The first byte fixes how many continuation bytes must
// follow and, for a few values, narrows the range of the first of them.
Sequence sequence_at(const unsigned char* p, std::size_t n, std::size_t i) {
  const unsigned char b = p[i];
  std::size_t more = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (b < 0x80) return {Sequence::Valid, 1, 0};
  // C0 and C1 are left out because they could only spell code points below 0x80 in two bytes: C1
  // BF would be 0x7F.
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return {Sequence::BadStart, 1, i};
  }
  for (std::size_t k = 1; k <= more; ++k) {
    const std::size_t j = i + k;
    // k counts the bytes accepted so far, so an invalid part ends before the byte that broke it.
    // That byte is then read afresh as a possible start: in E5 41 the part has length 1 and the
    // 'A' survives a repair.
    if (j >= n) return {Sequence::CutShort, k, j};
    if (p[j] < (k == 1 ? lo : 0x80) || p[j] > (k == 1 ? hi : 0xBF))
      return {Sequence::BadNext, k, j};
  }
  return {Sequence::Valid, more + 1, 0};
}

// Where the first invalid sequence at or after `i` starts, or n. Text is
// mostly ASCII, so eight such bytes are skipped at a time.
std::size_t valid_up_to(const unsigned char* p, std::size_t n, std::size_t i) {
  while (i < n) {
    while (i + 8 <= n) {
      // memcpy because p + i need not be aligned for a 64-bit read. The mask tests the top bit of
      // each byte, so byte order does not matter.
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    // The skip can land exactly on n, where sequence_at must not be called.
    if (i >= n) break;
    const Sequence s = sequence_at(p, n, i);
    if (s.kind != Sequence::Valid) return i;
    i += s.length;
  }
  return n;
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", b);
  return buf;
}

}  // namespace

std::string utf8_error(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t i = valid_up_to(p, bytes.size(), 0);
  if (i == bytes.size()) return {};
  const Sequence s = sequence_at(p, bytes.size(), i);
  switch (s.kind) {
    case Sequence::BadStart:
      return "invalid UTF-8: byte " + hex_byte(p[i]) + " at position " + std::to_string(i) +
             " cannot start a character";
    case Sequence::CutShort:
      return "invalid UTF-8: the text ends inside the character that starts with byte " +
             hex_byte(p[i]) + " at position " + std::to_string(i);
    case Sequence::BadNext:
      return "invalid UTF-8: byte " + hex_byte(p[s.bad_at]) + " at position " +
             std::to_string(s.bad_at) +
             " does not continue the character that starts at position " + std::to_string(i);
    case Sequence::Valid:
      break;
  }
  return {};
}

bool is_valid_utf8(std::string_view bytes) {
  return valid_up_to(bytes_of(bytes), bytes.size(), 0) == bytes.size();
}

std::string utf8_repaired(std::string_view in) {
  const unsigned char* p = bytes_of(in);
  const std::size_t n = in.size();
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const std::size_t stop = valid_up_to(p, n, i);
    out.append(in.substr(i, stop - i));
    if (stop >= n) break;
    append_utf8(out, kReplacementCharacter);
    // An invalid part is at least one byte long, so the loop moves forward.
    i = stop + sequence_at(p, n, stop).length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+5E7E splits into the bits 0101, 111001 and 111110, giving E5 B9 BE.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// `at` must lie inside the text. When the result is 0, `cp` is left as it was.
std::size_t utf8_char_at(std::string_view text, std::size_t at, char32_t& cp) {
  const Sequence s = sequence_at(bytes_of(text), text.size(), at);
  if (s.kind != Sequence::Valid) return 0;
  std::size_t i = at;
  cp = next_code_point(text, i);
  return s.length;
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The length comes from the first byte alone, and continuation bytes are not checked; the test
  // below only keeps the reads inside the text.
  const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + len > s.size()) throw std::invalid_argument("cut-off character");
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

std::u32string utf8_code_points(std::string_view bytes) {
  const std::string text = utf8_repaired(bytes);
  std::u32string out;
  // Each code point takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += next_code_point(text, i);
  return out;
}

std::string utf8_from_code_points(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append_utf8(out, cp);
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  // The loop variable is unsigned so that E9 arrives as U+00E9 and becomes C3 A9; a signed char
  // would widen to a huge value.
  for (unsigned char c : latin1) append_utf8(out, c);
  return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = '?';
    try {
      cp = next_code_point(utf8, i);
    } catch (const std::invalid_argument&) {
      // The throw comes before `i` is moved, so it is set to the end here to finish the loop; the
      // cut-off tail yields a single '?'.
      i = utf8.size();
    }
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
  }
  return out;
}

// After a failure over a surrogate, `out` holds what was converted before it, so use it only when
// the result is true.
bool text_file_as_utf8(std::string_view bytes, std::string& out, std::string& error) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool little = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  const bool big = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  if (!little && !big) {
    out.assign(bytes);
    return true;
  }
  const auto bad = [&error](const std::string& why) {
    error = "UTF-16 text that " + why + "; save the file as UTF-8";
    return false;
  };
  // An even size also lets `unit` read the byte at i + 1 without a check.
  if (bytes.size() % 2 != 0) return bad("ends inside a character");
  const auto unit = [&](std::size_t i) -> char32_t {
    return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
  };
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF)
      return bad("holds an unpaired surrogate at byte " + std::to_string(i));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // The 0 used at the end of the text is no low surrogate, so a high one in last place fails
      // the same test.
      const char32_t low = i + 2 < bytes.size() ? unit(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF)
        return bad("holds an unpaired surrogate at byte " + std::to_string(i));
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      // Steps over the low half; the loop's own step covers the high one.
      i += 2;
    }
    append_utf8(out, cp);
  }
  return true;
}
