#include "match/taiwan_reading.h"

#include <algorithm>

#include "match/taiwan_readings_table.h"

namespace {

using taiwan_readings_data::kReadingCount;
using taiwan_readings_data::kReadings;
using taiwan_readings_data::kText;
using taiwan_readings_data::Reading;

constexpr std::size_t kLongestWord = 8;  // characters, as the table's builder keeps them

// The bytes of the UTF-8 character starting `text` (1 for a stray byte).
std::size_t char_bytes(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(n, text.size());
}

// The table's reading of exactly `word`, or null.
const char* reading_of(std::string_view word) {
  const Reading* end = kReadings + kReadingCount;
  const Reading* at = std::lower_bound(
      kReadings, end, word,
      [](const Reading& r, std::string_view w) { return std::string_view(kText + r.word) < w; });
  return at != end && std::string_view(kText + at->word) == word ? kText + at->pinyin : nullptr;
}

}  // namespace

std::string with_taiwan_readings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // The ends of the next kLongestWord characters, to try longest first.
    std::size_t ends[kLongestWord] = {};
    std::size_t count = 0;
    for (std::size_t end = at; count < kLongestWord && end < text.size();)
      ends[count++] = end += char_bytes(text.substr(end));
    const char* pinyin = nullptr;
    std::size_t taken = ends[0] - at;
    // Only a character of three or more bytes can be Han; a word starts with one.
    if (taken >= 3) {
      for (std::size_t i = count; i-- > 0 && !pinyin;) {
        pinyin = reading_of(text.substr(at, ends[i] - at));
        if (pinyin) taken = ends[i] - at;
      }
    }
    if (pinyin && *pinyin) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      out += pinyin;
      out += ' ';
    } else {
      out.append(text.substr(at, taken));
    }
    at += taken;
  }
  return out;
}
