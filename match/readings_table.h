#pragma once
// The Mandarin reading table, generated at build time from Debian's Unihan
// and luna-pinyin data (cmake/make_readings.py). Only match/mandarin_sound.cpp
// reads it.
#include <cstddef>
#include <cstdint>

namespace readings_data {

// A run of consecutive code points; its syllables are kCharSyllable[offset ..
// offset + count), 0 where a character has no reading.
struct CharRun {
  char32_t first;
  std::uint32_t count;
  std::uint32_t offset;
};

// The words of `length` characters: `count` records in kWords from `offset`,
// sorted, each the characters' code points followed by their syllables.
struct WordGroup {
  std::uint32_t length;
  std::uint32_t count;
  std::uint32_t offset;
};

// Toneless syllables in byte order ("a", "ai", ..., "zuo"); index 0 is "".
extern const char* const kSyllables[];
extern const std::size_t kSyllableCount;
extern const std::uint16_t kCharSyllable[];
extern const CharRun kCharRuns[];
extern const std::size_t kCharRunCount;
extern const std::uint16_t kWords[];
extern const WordGroup kWordGroups[];
extern const std::size_t kWordGroupCount;

}  // namespace readings_data
