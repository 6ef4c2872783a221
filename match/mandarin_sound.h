#pragma once
// A text as it sounds in Mandarin, without tones: what lets a recognised
// text that is written differently (记点, 己點, 幾點？) be matched to the phrase
// it sounds like. Pure functions over a table built into the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One unit of sound: a toneless syllable, or a word of Latin letters.
struct SoundUnit {
  std::uint16_t syllable = 0;  // the syllable's number (syllable_text); 0 for a Latin word
  std::uint8_t initial = 0;    // bytes of the syllable's initial ("zh" of "zhi": 2)
  std::string word;            // a Latin word in lower case ("word"); empty for a syllable
  char32_t written = 0;        // the (Traditional) character read; 0 for a Latin word
};

// The sounds of `text` (UTF-8, invalid bytes tolerated). The text is first
// put into Traditional characters, so 记 and 記 read alike; a word with a
// reading of its own is read as a word (銀行 yin hang, 重新 chong xin), every
// other Han character by its own customary Taiwan reading. A run of Latin
// letters is one word whatever its case; a digit is its Mandarin name (3 is
// san). Blanks, punctuation and characters without a reading make no sound.
std::vector<SoundUnit> sounds_of(std::string_view text);

// "ji dian": the sounds spelt out, a blank between units.
std::string sounds_text(const std::vector<SoundUnit>& sounds);

// The toneless pinyin of a syllable number ("" for 0 or an unknown number).
std::string_view syllable_text(std::uint16_t syllable);

// How far apart two units sound, in quarters of a syllable: 0 alike, 4 for
// nothing in common. The initial and the final count 2 each; the pairs that
// Taiwan speakers (and recognisers trained on them) do not keep apart count
// 1: zh/z, ch/c, sh/s, n/l, f/h; an/ang, en/eng, in/ing (also after a
// medial: ian/iang, uan/uang). Latin words are alike or 4 apart.
int sound_distance(const SoundUnit& a, const SoundUnit& b);
