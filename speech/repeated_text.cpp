#include "speech/repeated_text.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// The bytes a UTF-8 sequence with this first byte takes; 1 for a broken one.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Blanks and punctuation, ASCII, CJK and full-width: what whisper writes
// between copies of a loop.
bool is_punctuation(std::string_view c) {
  if (c.size() == 1) {
    const unsigned char b = static_cast<unsigned char>(c[0]);
    return b <= 0x20 || (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) ||
           (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7F);
  }
  static const std::string_view kMarks[] = {"。", "，", "、", "？", "！", "：", "；", "…",
                                            "「", "」", "『", "』", "（", "）", "　", "～"};
  for (std::string_view m : kMarks)
    if (c == m) return true;
  return false;
}

// The characters of `text` without its punctuation, each as its bytes; a
// character cut short at the end is left out.
std::vector<std::string_view> characters(const std::string& text) {
  std::vector<std::string_view> out;
  const std::string_view all(text);
  for (std::size_t at = 0; at < all.size();) {
    std::size_t n = sequence_length(static_cast<unsigned char>(all[at]));
    std::size_t have = 1;
    while (have < n && at + have < all.size() &&
           (static_cast<unsigned char>(all[at + have]) & 0xC0) == 0x80)
      ++have;
    if (have < n) n = have;  // broken or cut short: a piece of its own
    const std::string_view c = all.substr(at, n);
    at += n;
    if (at >= all.size() && n < sequence_length(static_cast<unsigned char>(c[0]))) break;
    if (!is_punctuation(c)) out.push_back(c);
  }
  return out;
}

}  // namespace

std::string looped_piece(const std::string& text) {
  const std::vector<std::string_view> chars = characters(text);
  const std::size_t n = chars.size();
  for (std::size_t period = 1; period * kLoopCopies <= n; ++period) {
    bool repeats = true;
    for (std::size_t k = period; k < n && repeats; ++k) repeats = chars[k] == chars[k % period];
    if (!repeats) continue;
    std::string piece;
    for (std::size_t k = 0; k < period; ++k) piece += chars[k];
    return piece;
  }
  return {};
}
