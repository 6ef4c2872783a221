#pragma once
// Sentences read the Taiwan way. espeak-ng reads Han characters as the
// mainland does (星期 xīngqī, 垃圾 lājī); its pinyin voices read pinyin with
// tone digits as written. Pure functions over a table built into the program.
#include <string>
#include <string_view>

// `text` with every word whose Taiwan reading differs from the mainland one
// written as that reading in pinyin ("今天星期三" -> "今天 xing1 qi2 三").
// The text is cut into the dictionary's words, longest first, left to right
// (修改行號 is 修改 and 行號); the pinyin stands between blanks, so that it
// never runs into letters or digits next to it. Every other byte stays as it
// is (invalid UTF-8 included).
std::string with_taiwan_readings(std::string_view text);
