// The speech output reads words the Taiwan way: what espeak-ng makes of the
// text MERU hands it, as phonemes (its -x output), must be the Taiwan
// reading written out in pinyin.
#include <espeak-ng/speak_lib.h>
#include <gtest/gtest.h>

#include <string>

#include "match/taiwan_reading.h"
#include "speech/tts.h"

namespace {

constexpr const char* kVoice = "cmn-latn-pinyin";

// espeak-ng's phonemes for `text`, clauses joined by blanks.
std::string phonemes(const std::string& text) {
  EXPECT_TRUE(tts_start());
  EXPECT_EQ(espeak_SetVoiceByName(kVoice), EE_OK);
  std::string out;
  const void* at = text.c_str();
  while (at) {
    const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, espeakPHONEMES_SHOW);
    if (!clause || !*clause) continue;
    if (!out.empty()) out += ' ';
    out += clause;
  }
  return out;
}

struct Case {
  const char* text;
  const char* taiwan;     // the reading Taiwan gives it
  bool mainland_differs;  // espeak-ng on its own reads it otherwise
};

const Case kCases[] = {
    {"星期", "xing1 qi2", true},
    {"垃圾", "le4 se4", true},
    {"企業", "qi4 ye4", true},
    {"危險", "wei2 xian3", true},
    {"頭髮", "tou2 fa3", true},
    {"我和你", "wo3 han4 ni3", true},  // 和 the conjunction
    {"和平", "he2 ping2", false},      // 和 in a word keeps its reading
    {"今天是星期三", "jin1 tian1 shi4 xing1 qi2 san1", true},
    {"星期3", "xing1 qi2 3", true},  // the pinyin never runs into a digit
    {"下午3點07分", "xia4 wu3 3 dian3 07 fen1", false},
    // Cut into the right words: 俱樂部 is one, not 俱 and 樂部 (yue4 bu4).
    {"俱樂部", "ju4 le4 bu4", false},
    {"修改行號", "xiu1 gai3 hang2 hao4", true},  // 修改 and 行號, not 改行
};

TEST(TaiwanReading, EspeakSpeaksEachWordInItsTaiwanReading) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string expected = phonemes(c.taiwan);
    EXPECT_EQ(phonemes(text_for_voice(kVoice, c.text)), expected);
    EXPECT_EQ(phonemes(c.text) != expected, c.mainland_differs);
  }
}

TEST(TaiwanReading, TextWithoutSuchWordsStaysAsWritten) {
  for (const char* text : {"幾點", "F1關於設計~鍵盤修改", "MERUS 秘書幫忙做專題", "", "\xff\xfe"})
    EXPECT_EQ(with_taiwan_readings(text), text) << text;
}

// Only a voice that reads pinyin is given pinyin: the cmn voice would spell
// it out as English words.
TEST(TaiwanReading, OnlyPinyinVoicesAreGivenPinyin) {
  EXPECT_EQ(text_for_voice(kVoice, "今天星期三"), with_taiwan_readings("今天星期三"));
  EXPECT_EQ(text_for_voice("cmn", "今天星期三"), "今天星期三");
}

}  // namespace
