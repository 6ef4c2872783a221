#include "commands/phrase_text.h"

#include <array>

#include "base/traditional.h"

namespace {

// Full-width forms: U+FF01..U+FF5E are ASCII 0x21..0x7E moved by 0xFEE0,
// and U+3000 is the ideographic space.
std::string fold_full_width(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (i + 2 < text.size() && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) {
      out += ' ';
      i += 2;
      continue;
    }
    if (i + 2 < text.size() && b(0) == 0xEF && (b(1) == 0xBC || b(1) == 0xBD)) {
      const unsigned cp = 0xF000 | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
      if (cp >= 0xFF01 && cp <= 0xFF5E && (b(2) & 0xC0) == 0x80) {
        out += static_cast<char>(cp - 0xFEE0);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view trim(std::string_view text) {
  // Full-width punctuation has been folded already, so only 。 and 、-like
  // marks without an ASCII twin stay multi-byte.
  static constexpr std::array<std::string_view, 8> trailing = {" ", "\t", "。", ".",
                                                               "?", "!",  ",",  "\n"};
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view t : trailing)
      if (ends_with(text, t)) {
        text.remove_suffix(t.size());
        cut = true;
      }
  }
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
    text.remove_prefix(1);
  return text;
}

}  // namespace

std::string normalize_phrase(std::string_view text) {
  const std::string folded = fold_full_width(text);
  std::string out;
  // Without OpenCC's data the text stays as heard, which still matches
  // phrases said in Traditional characters.
  (void)to_traditional(trim(folded), out);
  return out;
}
