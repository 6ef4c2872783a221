/*
 * Turns text into units of Mandarin sound and measures how far apart two units are. Text is put
 * into Traditional characters, split into code points and read left to right: Latin runs and
 * digits first, then the longest word in the table, then single characters. The lookups are binary
 * searches over constant tables, so those must stay sorted. Syllable number 0 means "no reading"
 * throughout, and in a finished unit it marks a Latin word, which the distance code relies on.
 */
#include "match/mandarin_sound.h"

#include <algorithm>
#include <array>

#include "base/traditional.h"
#include "base/utf8.h"
#include "match/readings_table.h"

namespace rd = readings_data;

namespace {

// A recognised word is rarely longer; the table holds none longer either.
constexpr std::size_t kLongestWord = 8;

// Finds the first run that starts after cp and steps back one, so the subtraction below cannot
// wrap. With runs starting at 100 (count 5) and 200, cp 103 gives index 3 of the first run, while
// 150 falls in the gap and gives 0.
std::uint16_t char_syllable(char32_t cp) {
  const rd::CharRun* end = rd::kCharRuns + rd::kCharRunCount;
  const rd::CharRun* run = std::upper_bound(
      rd::kCharRuns, end, cp, [](char32_t c, const rd::CharRun& r) { return c < r.first; });
  if (run == rd::kCharRuns) return 0;
  --run;
  if (cp - run->first >= run->count) return 0;
  return rd::kCharSyllable[run->offset + (cp - run->first)];
}

// The search starts at entry 1 because number 0 is kept for "not found".
std::uint16_t syllable_number(std::string_view pinyin) {
  const char* const* begin = rd::kSyllables + 1;
  const char* const* end = rd::kSyllables + rd::kSyllableCount;
  const char* const* at =
      std::lower_bound(begin, end, pinyin,
                       [](const char* s, std::string_view p) { return std::string_view(s) < p; });
  return at != end && std::string_view(*at) == pinyin
             ? static_cast<std::uint16_t>(at - rd::kSyllables)
             : 0;
}

// The syllables of the word text[at, at + length) when the table reads it as
// a word of its own, else nullptr.
const std::uint16_t* word_syllables(const std::u32string& text, std::size_t at,
                                    std::size_t length) {
  // A record is the word's characters followed by as many syllables, so a two-character word takes
  // four entries and its syllables begin at rec + 2. The caller must ensure that at + length stays
  // within the text.
  for (std::size_t g = 0; g < rd::kWordGroupCount; ++g) {
    const rd::WordGroup& group = rd::kWordGroups[g];
    if (group.length != length) continue;
    const std::size_t stride = 2 * length;
    std::size_t lo = 0, hi = group.count;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::uint16_t* rec = rd::kWords + group.offset + mid * stride;
      int order = 0;
      for (std::size_t k = 0; k < length && order == 0; ++k)
        order = rec[k] < text[at + k] ? -1 : rec[k] > text[at + k] ? 1 : 0;
      if (order == 0) return rec + length;
      if (order < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // The first group of this length settles the answer, so the table needs all words of one
    // length in one group.
    return nullptr;
  }
  return nullptr;
}

std::uint8_t initial_length(std::string_view s) {
  if (s.size() >= 2 && (s[0] == 'z' || s[0] == 'c' || s[0] == 's') && s[1] == 'h') return 2;
  static constexpr std::string_view kInitials = "bpmfdtnlgkhjqxrzcsyw";
  // A syllable of one nasal consonant ("m", "ng", "hm") is all final.
  if (s.size() >= 2 && kInitials.find(s[0]) != std::string_view::npos) return 1;
  return 0;
}

SoundUnit syllable_unit(std::uint16_t syllable, char32_t written) {
  SoundUnit u;
  u.syllable = syllable;
  u.initial = initial_length(syllable_text(syllable));
  u.written = written;
  return u;
}

bool is_latin(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Merged pairs match in either order: "z" against "zh" is 1, "zh" against "c" is 2. A missing
// initial is 2 from any other.
int initial_distance(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  static constexpr std::array<std::array<std::string_view, 2>, 5> kMerged = {
      {{"zh", "z"}, {"ch", "c"}, {"sh", "s"}, {"n", "l"}, {"f", "h"}}};
  for (const auto& pair : kMerged)
    if ((a == pair[0] && b == pair[1]) || (a == pair[1] && b == pair[0])) return 1;
  return 2;
}

// After the swap a is the shorter, so one test covers both orders: "iang" and "ian" give 1, but
// "ong" and "on" give 2.
int final_distance(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (a.size() > b.size()) std::swap(a, b);
  // an/ang, en/eng, in/ing, with or without a medial before them.
  if (b.size() == a.size() + 1 && b.back() == 'g' && b.substr(0, a.size()) == a && a.size() >= 2 &&
      a.back() == 'n' &&
      (a[a.size() - 2] == 'a' || a[a.size() - 2] == 'e' || a[a.size() - 2] == 'i'))
    return 1;
  return 2;
}

}  // namespace

std::string_view syllable_text(std::uint16_t syllable) {
  return syllable < rd::kSyllableCount ? rd::kSyllables[syllable] : "";
}

std::vector<SoundUnit> sounds_of(std::string_view text) {
  std::string traditional;
  // When conversion fails, the text is read as it came.
  if (!to_traditional(text, traditional)) traditional.assign(text);
  const std::u32string cps = utf8_code_points(traditional);
  static constexpr std::array<std::string_view, 10> kDigits = {"ling", "yi",  "er", "san", "si",
                                                               "wu",   "liu", "qi", "ba",  "jiu"};
  std::vector<SoundUnit> out;
  for (std::size_t i = 0; i < cps.size();) {
    const char32_t c = cps[i];
    if (is_latin(c)) {
      SoundUnit u;
      for (; i < cps.size() && is_latin(cps[i]); ++i)
        u.word += static_cast<char>(cps[i] | 0x20);  // ASCII lower case
      out.push_back(std::move(u));
      continue;
    }
    if (c >= '0' && c <= '9') {
      // The names must exist in the syllable table: a 0 here would make the digit look like a
      // Latin word without letters.
      out.push_back(syllable_unit(syllable_number(kDigits[c - '0']), c));
      ++i;
      continue;
    }
    // The longest word with a reading of its own that starts here.
    std::size_t run = 0;
    while (i + run < cps.size() && run < kLongestWord && char_syllable(cps[i + run]) != 0) ++run;
    bool as_word = false;
    // Longest first, so a short word cannot claim the start of a longer one; single characters are
    // left to the lookup below.
    for (std::size_t length = run; length >= 2 && !as_word; --length)
      if (const std::uint16_t* syl = word_syllables(cps, i, length)) {
        for (std::size_t k = 0; k < length; ++k) out.push_back(syllable_unit(syl[k], cps[i + k]));
        i += length;
        as_word = true;
      }
    if (as_word) continue;
    if (const std::uint16_t syl = char_syllable(c)) out.push_back(syllable_unit(syl, c));
    // Advances even without a reading, so blanks and punctuation cannot stall the loop.
    ++i;
  }
  return out;
}

std::string sounds_text(const std::vector<SoundUnit>& sounds) {
  std::string out;
  for (const SoundUnit& u : sounds) {
    if (!out.empty()) out += ' ';
    out += u.syllable ? std::string(syllable_text(u.syllable)) : u.word;
  }
  return out;
}

// Compares sound only; the written character plays no part. "zhang" against "zan" is 1 for the
// initial plus 1 for the final, so 2.
int sound_distance(const SoundUnit& a, const SoundUnit& b) {
  if (a.syllable == 0 || b.syllable == 0)
    return a.syllable == b.syllable && a.word == b.word ? 0 : 4;
  if (a.syllable == b.syllable) return 0;
  const std::string_view sa = syllable_text(a.syllable), sb = syllable_text(b.syllable);
  return initial_distance(sa.substr(0, a.initial), sb.substr(0, b.initial)) +
         final_distance(sa.substr(a.initial), sb.substr(b.initial));
}
