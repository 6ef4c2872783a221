#pragma once
// Taiwan readings for the speech output, generated at build time from
// Debian's Unihan and terra-pinyin data (cmake/make_readings.py). Only
// match/taiwan_reading.cpp reads it.
#include <cstddef>
#include <cstdint>

namespace taiwan_readings_data {

// The texts of the table, each ended by a NUL.
extern const char kText[];

// A word or character and its Taiwan reading as pinyin with tone digits,
// syllables apart ("xing1 qi2"), both as offsets into kText. The reading is
// "" for a word that espeak-ng reads right as written, which is there so
// that the text is cut into the right words.
struct Reading {
  std::uint32_t word;
  std::uint32_t pinyin;
};

// Sorted by the words' UTF-8 bytes.
extern const Reading kReadings[];
extern const std::size_t kReadingCount;

}  // namespace taiwan_readings_data
