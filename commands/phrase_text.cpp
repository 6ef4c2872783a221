#include "commands/phrase_text.h"

#include "base/traditional.h"
#include "base/trim.h"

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

std::string_view trimmed(std::string_view text) {
  // Full-width punctuation has been folded already, so only 。 and 、-like
  // marks without an ASCII twin stay multi-byte. End marks go only at the end.
  return trim_front(trim_back(text, {" ", "\t", "。", ".", "?", "!", ",", "\n"}),
                    {" ", "\t", "\n"});
}

}  // namespace

std::string normalize_phrase(std::string_view text) {
  const std::string folded = fold_full_width(text);
  std::string out;
  // Without OpenCC's data the text stays as heard, which still matches
  // phrases said in Traditional characters.
  (void)to_traditional(trimmed(folded), out);
  return out;
}
