// The loops whisper's decoder writes on a short command, told from texts
// that only say something twice or hold a repeated word.
#include "speech/repeated_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LoopedPiece, OnePieceThreeTimesOrMoreIsALoop) {
  struct Case {
    std::string text;
    std::string piece;  // empty: no loop
  };
  const std::vector<Case> cases = {
      {"大聲大聲大聲", "大聲"},
      {"大聲大聲大聲大聲大聲大", "大聲"},   // the token bound ends inside a copy
      {"大聲大聲大聲大\xe8\x81", "大聲"},   // ... even inside a character's bytes
      {"大聲。大聲。大聲。", "大聲"},       // punctuation between copies
      {" 大聲, 大聲, 大聲, 大聲", "大聲"},  // whisper's blanks and ASCII commas
      {"幾點幾點幾點？", "幾點"},
      {"好好好", "好"},                             // one character is a piece too
      {"打開 word打開 word打開 word", "打開word"},  // blanks inside a piece go
      {"系統空間系統空間系統空間系統", "系統空間"},
      {"大聲", ""},
      {"大聲大聲", ""},  // twice may be meant
      {"謝謝", ""},
      {"大聲大聲大", ""},      // two copies and a bit
      {"大聲大聲大聲小", ""},  // something else at the end
      {"請大聲大聲大聲", ""},  // something else first
      {"你明天幾點要出門", ""},
      {"。。。", ""},  // no characters at all
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(looped_piece(c.text), c.piece) << c.text;
}

}  // namespace
