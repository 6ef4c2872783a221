// Near matching of recognised texts (recognition.match = "near"): the reading
// of texts as Mandarin sounds, and the choice of the phrase row they sound
// like, or the clear no, over the built-in rows.
#include "match/near_match.h"
#include "match/mandarin_sound.h"

#include <gtest/gtest.h>

#include "support/receiver.h"

#include <algorithm>
#include <cctype>

#include "commands/phrase_runner.h"
#include "commands/tables.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"

namespace {

TEST(MandarinSound, TextsReadAsToneless) {
  const struct {
    const char* text;
    const char* sounds;
  } cases[] = {
      {"幾點", "ji dian"},
      {"记点", "ji dian"},   // Simplified reads as its Traditional character
      {"銀行", "yin hang"},  // words read as words, not 行 xing alone
      {"重新", "chong xin"},
      {"音樂", "yin yue"},
      {"快樂", "kuai le"},
      {"女生", "nv sheng"},
      {"現在，幾點了？", "xian zai ji dian le"},  // punctuation makes no sound
      {"WORD Word", "word word"},
      {"3D影片", "san d ying pian"},
      {"r g o o", "r g o o"},
      {"", ""},
      {"\xff\xfe幾", "ji"},  // broken UTF-8 makes no sound
      {"幾\xe5\xb9", "ji"},  // nor does a character cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(sounds_text(sounds_of(c.text)), c.sounds) << c.text;
}

TEST(MandarinSound, TaiwanMergesAreNear) {
  const struct {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {
      {"知", "資", 1},  // zh/z
      {"吃", "詞", 1},  // ch/c
      {"是", "四", 1},  // sh/s
      {"男", "藍", 1},  // n/l
      {"發", "哈", 1},  // f/h
      {"安", "骯", 1},  // an/ang
      {"跟", "耕", 1},  // en/eng
      {"心", "星", 1},  // in/ing
      {"先", "香", 1},  // ian/iang after a medial
      {"張", "贊", 2},  // zh/z and ang/an together
      {"幾", "七", 2},  // j/q are kept apart
      {"點", "號", 4},  // nothing alike
      {"幾", "幾", 0},
  };
  for (const auto& c : cases) {
    const std::vector<SoundUnit> a = sounds_of(c.a), b = sounds_of(c.b);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(sound_distance(a[0], b[0]), c.distance) << c.a << " " << c.b;
    EXPECT_EQ(sound_distance(b[0], a[0]), c.distance) << c.b << " " << c.a;
  }
}

// Everything one text did through the phrase table.
struct Outcome {
  std::vector<std::string> triggers;  // the status area's 指令 of each row run
  std::vector<std::string> calls;     // the fake desktop's calls
  std::vector<std::string> console;
};

Outcome run(const std::string& text, const std::string& match, const CommandTables& tables,
            PreferFn prefer = {}) {
  AppState st;
  st.prefer_text = std::move(prefer);
  FakeDesktop fake;
  fake.drive = {500ull << 30, 380ull << 30, 120ull << 30};
  fake.install(st);
  st.settings.recognition_match = choice_of(kPhraseMatches, match).value();
  st.commands = std::make_shared<const CommandTables>(tables);
  Outcome out;
  st.on_activity = [&](const Activity& a) {
    // "語音「幾點」：報時": what ran it, then its verbs
    if (a.kind == Activity::Kind::CommandStarted)
      out.triggers.push_back(a.text.substr(0, a.text.find("：")));
  };
  ConsoleCapture console;
  run_phrase_commands(st, text);
  // The time and date rows say the minute they run in.
  auto masked = [](std::string c) {
    std::replace_if(
        c.begin(), c.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); },
        '#');
    return c;
  };
  for (const std::string& c : fake.calls) out.calls.push_back(masked(c));
  for (const std::string& c : console.lines()) out.console.push_back(masked(c));
  return out;
}

TEST(NearMatch, BuiltInRowsTakeTheNearestPhraseOrNone) {
  const std::string tv = "各位觀眾晚安，歡迎收看晚間新聞，現在幾點了呢，我們先來看今天的天氣";
  const struct {
    std::string text;
    const char* phrase;  // the row it must run, or none
  } cases[] = {
      {"現在幾點了", "幾點"},
      {"记点", "幾點"},
      {"己點", "幾點"},
      {"几号", "幾號"},
      {"大声一点", "大聲"},
      {"复制", "複製"},
      {"WORD", "word"},
      {"是大特點", "四大特點"},  // sh/s in a longer phrase
      {"幾點", "幾點"},          // exact texts stay with their own row
      {"幾號", "幾號"},
      {"大聲", "大聲"},
      {"小聲", "小聲"},
      {"小声", "小聲"},
      {"今天天氣很好", nullptr},
      {tv, nullptr},  // a sentence that holds 幾點
      {"好", nullptr},
      {"幾點幾號", nullptr},  // two phrases as near
      {"做什麼", nullptr},    // one wrong syllable of three is too far
      {"", nullptr},
  };
  const CommandTables tables = built_in_commands();
  for (const auto& c : cases) {
    const Outcome got = run(c.text, "near", tables);
    if (!c.phrase) {
      EXPECT_EQ(got.triggers, std::vector<std::string>{}) << c.text;
      EXPECT_EQ(got.calls, std::vector<std::string>{}) << c.text;
      const std::vector<std::string> refusal =
          c.text.empty() ? std::vector<std::string>{}
                         : std::vector<std::string>{"沒有相近的指令：" + c.text};
      ASSERT_EQ(c.text.find_first_of("0123456789"), std::string::npos);
      EXPECT_EQ(got.console, refusal) << c.text;
      continue;
    }
    const Outcome want = run(c.phrase, "exact", tables);
    ASSERT_FALSE(want.calls.empty()) << c.phrase;
    EXPECT_EQ(got.triggers, std::vector<std::string>{std::string("語音「") + c.phrase + "」"})
        << c.text;
    EXPECT_EQ(got.calls, want.calls) << c.text;
    std::vector<std::string> console = want.console;
    if (c.text != c.phrase) console.insert(console.begin(), "近似：" + c.text + " → " + c.phrase);
    EXPECT_EQ(got.console, console) << c.text;
  }
}

TEST(NearMatch, ContainsRowsKeepTheirRuleAndExactIsTheDefault) {
  const CommandsLoad load = merge_commands(built_in_commands(), R"(
[[phrase]]
phrases = ["音樂"]
match = "contains"
steps = ["log music"]
)",
                                           "commands.toml");
  ASSERT_EQ(load.problems, std::vector<std::string>{});
  const struct {
    const char* match;
    const char* text;
    std::vector<std::string> console;
  } cases[] = {
      {"near", "我想聽音樂", {"music"}},
      {"near", "我想聽音乐", {"沒有相近的指令：我想聽音乐"}},  // characters, not sounds
      {"exact", "我想聽音樂", {"music"}},
      {"exact", "记点", {}},
      {"exact", "WORD", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.text, c.match, load.tables).console, c.console) << c.match << " " << c.text;
}

// Two rows as near as each other: the recogniser, which heard the recording,
// may decide; without it nothing runs.
TEST(NearMatch, TwoCloseRowsAreLeftToTheRecogniser) {
  const CommandsLoad load = merge_commands(built_in_commands(), R"(
[[phrase]]
phrases = ["播放新聞"]
steps = ["log news"]
[[phrase]]
phrases = ["播放星聞"]
steps = ["log stars"]
)",
                                           "commands.toml");
  ASSERT_EQ(load.problems, std::vector<std::string>{});
  const std::string text = "播放信文";  // xin wen: one sound from each, no character of either
  std::vector<std::string> asked;
  auto pick = [&](const char* phrase) -> PreferFn {
    return [&asked, phrase, text](
               const std::string& heard,
               const std::vector<std::string>& texts) -> std::optional<std::size_t> {
      EXPECT_EQ(heard, text);
      asked = texts;
      for (std::size_t k = 0; k < texts.size(); ++k)
        if (texts[k] == phrase) return k;
      return std::nullopt;
    };
  };
  const struct {
    PreferFn prefer;
    std::vector<std::string> console;
  } cases[] = {
      {{}, {"沒有相近的指令：" + text}},
      {pick("播放星聞"), {"近似：播放信文 → 播放星聞", "stars"}},
      {pick("播放新聞"), {"近似：播放信文 → 播放新聞", "news"}},
      {pick("neither"), {"沒有相近的指令：" + text}},
  };
  for (const auto& c : cases) {
    asked.clear();
    EXPECT_EQ(run(text, "near", load.tables, c.prefer).console, c.console);
    const std::vector<std::string> pair = {"播放新聞", "播放星聞"};
    EXPECT_EQ(asked, c.prefer ? pair : std::vector<std::string>{});
  }
  // A clear choice never asks.
  asked.clear();
  EXPECT_EQ(run("播放新聞吧", "near", load.tables, pick("播放星聞")).console,
            (std::vector<std::string>{"近似：播放新聞吧 → 播放新聞", "news"}));
  EXPECT_EQ(asked, std::vector<std::string>{});
}

TEST(NearMatch, WakeAndSleepGroups) {
  const std::vector<std::vector<std::string>> groups = {{"電腦醒來"}, {"電腦休息"}};
  const struct {
    const char* text;
    std::optional<std::size_t> group;
  } cases[] = {
      {"电脑醒来", 0},        {"電腦醒來吧", 0},
      {"電腦休息", 1},        {"點腦休息一下", 1},
      {"電腦", std::nullopt}, {"今天電視上說電腦醒來的新聞很多人看", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_group(c.text, groups), c.group) << c.text;
}

}  // namespace

// A row of very many phrases gets its sounds when a near match needs them,
// not when the file loads; it must match as near as a short row does.
TEST(NearMatch, ARowOfManyPhrasesIsMatchedByItsSoundsToo) {
  std::string file = "[[phrase]]\nphrases = [";
  for (int i = 0; i < 500; ++i) file += "\"甲乙丙丁戊己庚" + std::to_string(i) + "\", ";
  file += "\"打開收音機\"]\nsteps = [\"log radio\"]\n";
  const CommandsLoad load = merge_commands(built_in_commands(), file, "commands.toml");
  ASSERT_EQ(load.problems, std::vector<std::string>{});
  EXPECT_EQ(run("打开收音机", "near", load.tables).console,
            (std::vector<std::string>{"近似：打开收音机 → 打開收音機", "radio"}));
}
