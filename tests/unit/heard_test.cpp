// What a recogniser's raw answer becomes once heard: the one clean-up every
// service's text goes through, and the one verdict on which say nothing.
#include "speech/heard.h"

#include <gtest/gtest.h>

#include "base/console_text.h"

namespace {

constexpr const char* kNothing = "(says nothing)";

Heard heard_text(const std::string& raw, bool simplified, float no_speech = 0) {
  Recognition r;
  r.kind = Recognition::Text;
  r.text = raw;
  r.simplified = simplified;
  r.no_speech = no_speech;
  return heard_from(r, "");
}

Recognition answer(Recognition::Kind kind, std::string text, bool simplified = false) {
  Recognition r;
  r.kind = kind;
  r.text.swap(text);
  r.simplified = simplified;
  return r;
}

TEST(HeardFrom, RawTextsOfAnyRecogniserBecomeOneCleanLine) {
  struct Case {
    std::string raw;
    bool simplified;   // the recogniser may write Simplified characters
    std::string text;  // what was heard, or kNothing
  };
  const std::vector<Case> cases = {
      {"幾點", true, "幾點"},
      {" 幾點\n", false, "幾點"},                         // whisper's blank and line feed
      {"\xe3\x80\x80幾點\xe3\x80\x80", true, "幾點"},     // ideographic spaces
      {"打開 word", true, "打開 word"},                   // blanks inside stay
      {"打開\r\n\tword", false, "打開   word"},           // each line end is a blank
      {"幾\xe9\xbb", true, "幾"},                         // a character cut by the token limit
      {"\xe9\xbb\xe9\xbb\x9e", true, "點"},               // a broken lead, then a whole one
      {"\xed\xa0\x80ok", true, "ok"},                     // an encoded surrogate is not UTF-8
      {"\xc0\xaf", true, kNothing},                       // an overlong form alone
      {std::string("\0\x08幾\0點\n", 10), true, "幾點"},  // control characters go
      {"rm -rf ~\x1b[2J\xc2\x9b", false, "rm -rf ~[2J"},  // C0 and C1 escapes go
      {"\x7f\x1b", true, kNothing},
      {"", false, kNothing},
      {"   ", false, kNothing},
      {"[BLANK_AUDIO]", false, kNothing},
      {" [ Silence ]", true, kNothing},
      {"(音樂)", true, kNothing},
      {"（笑）", true, kNothing},
      {"【字幕】", true, kNothing},
      {"*咳嗽*", true, kNothing},
      {"♪ ♪", true, kNothing},
      {"[笑] 你好", true, "[笑] 你好"},  // words besides the marker are speech
      // Simplified characters become Traditional ones when the recogniser
      // asks; the words stay.
      {"几点", true, "幾點"},
      {"几点", false, "几点"},
      {" 打开收音机 ", true, "打開收音機"},
      {"系统空间", true, "系統空間"},
      {"视频", true, "視頻"},  // not 影片: that is another word
      {"几\xe7\x82", true, "幾"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const Heard h = heard_text(c.raw, c.simplified);
    if (c.text == kNothing) {
      EXPECT_EQ(h.kind, Heard::Kind::Unintelligible);
      EXPECT_EQ(h.text, "");
      continue;
    }
    EXPECT_EQ(h.kind, Heard::Kind::Text);
    EXPECT_EQ(h.text, c.text);
  }
}

// Besides blanks and markers, the lines whisper invents on silence and
// noise and a text whisper itself doubts are nothing, whichever service
// wrote them.
TEST(HeardFrom, InventedLinesAndDoubtedTextsSayNothing) {
  struct Case {
    std::string raw;
    bool simplified;
    float no_speech;
    std::string text;  // what was heard, or kNothing
  };
  const std::vector<Case> cases = {
      {"謝謝觀看", false, 0, kNothing},
      {"谢谢观看", true, 0, kNothing},  // invented, once in Traditional characters
      {"字幕由Amara.org社區提供", false, 0, kNothing},
      {"请不吝点赞 订阅 转发 打赏支持明镜与点点栏目", true, 0, kNothing},
      {"幾點", false, 0.9f, kNothing},
      {"幾點", false, 0.61f, kNothing},
      {"幾點", false, 0.6f, "幾點"},  // kNoSpeechBelief itself is still speech
      {"幾點", false, 0.1f, "幾點"},
      {"觀看影片", false, 0, "觀看影片"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw + " " + std::to_string(c.no_speech));
    const Heard h = heard_text(c.raw, c.simplified, c.no_speech);
    EXPECT_EQ(h.kind, c.text == kNothing ? Heard::Kind::Unintelligible : Heard::Kind::Text);
    EXPECT_EQ(h.text, c.text == kNothing ? "" : c.text);
  }
}

// `count` times `c` between `before` and `after`.
std::string framed(const std::string& before, std::size_t count, char c, const std::string& after) {
  std::string out = before;
  out.append(count, c);
  out += after;
  return out;
}

TEST(HeardFrom, TheKeyNeverLeavesAndLengthIsBounded) {
  const std::string key = "AIzaKEY";
  struct Case {
    const char* name;
    Recognition answer;
    Heard::Kind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"key in a text", answer(Recognition::Text, "say AIzaKEY now"), Heard::Kind::Text,
       "say *** now"},
      {"key in an error", answer(Recognition::Failed, "bad key AIzaKEY\n"),
       Heard::Kind::ServiceFailed, "bad key ***\\n"},
      {"unintelligible", answer(Recognition::Unintelligible, "junk"), Heard::Kind::Unintelligible,
       ""},
      {"long text", answer(Recognition::Text, std::string(600, 'a'), true), Heard::Kind::Text,
       std::string(kOutsideTextLimit, 'a') + "…（省略 100 字）"},
      // Cut to its bound first: a megabyte no longer costs seconds.
      {"a megabyte of blanks between notes",
       answer(Recognition::Text, framed("♪", 1 << 20, ' ', "♪")), Heard::Kind::Unintelligible, ""},
      {"a megabyte of words, cut at a character's start",
       answer(Recognition::Text, framed("a", 1 << 20, 'x', "字")), Heard::Kind::Text,
       framed("a", kOutsideTextLimit - 1, 'x', "…（省略 ") +
           std::to_string(kRecognisedBytesLimit - kOutsideTextLimit) + " 字）"},
      {"the key's start at the cut",
       answer(Recognition::Text, framed("", kRecognisedBytesLimit - 4, '\x01', key + " tail")),
       Heard::Kind::Unintelligible, ""},
  };
  for (const Case& c : cases) {
    const Heard h = heard_from(c.answer, key);
    EXPECT_EQ(h.kind, c.kind) << c.name;
    EXPECT_EQ(h.text, c.text) << c.name;
  }
}

}  // namespace
