// Hotkeys: how a chord is written, the [hotkeys] table of the commands file,
// and the presses a desktop's watch reports running their rows (through a
// fake watch; the X11 grabs are the end-to-end test's).
#include <gtest/gtest.h>

#include "commands/hotkeys.h"
#include "commands/tables.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "support/receiver.h"

namespace {

using Lines = std::vector<std::string>;

// An accepted text is parsed and written back, so the table also fixes the one spelling of a
// chord: lower case, ctrl before alt, "control" as ctrl, "super" as win and "enter" as return. A
// function key may stand alone, while a letter or space needs a modifier.
TEST(HotkeyChord, ReadsModifiersAndOneKeyAndRefusesTheRest) {
  const struct {
    const char* text;
    const char* chord;  // as hotkey_chord_text writes it; null: refused
    const char* why;    // part of the error when refused
  } cases[] = {
      {"ctrl+alt+space", "ctrl+alt+space", nullptr},
      {"Alt+Ctrl+T", "ctrl+alt+t", nullptr},
      {"control+super+f8", "ctrl+win+f8", nullptr},
      {"shift+win+/", "shift+win+/", nullptr},
      {"f12", "f12", nullptr},
      {"ctrl+pagedown", "ctrl+pagedown", nullptr},
      {"ctrl+enter", "ctrl+return", nullptr},
      {"t", nullptr, "needs ctrl, alt, shift or win"},
      {"space", nullptr, "needs ctrl, alt, shift or win"},
      {"ctrl+alt", nullptr, "does not end in a key name"},
      {"ctrl+", nullptr, "does not end in a key name"},
      {"ctrl+ctrl+t", nullptr, "names ctrl twice"},
      {"hyper+t", nullptr, "\"hyper\" in hotkey \"hyper+t\" is not a modifier"},
      {"t+ctrl", nullptr, "\"t\" in hotkey \"t+ctrl\" is not a modifier"},
      {"ctrl+f13", nullptr, "does not end in a key name"},
      {"", nullptr, "does not end in a key name"},
  };
  for (const auto& c : cases) {
    HotkeyChord chord;
    std::string error;
    const bool read = parse_hotkey_chord(c.text, chord, error);
    EXPECT_EQ(read, c.chord != nullptr) << c.text << ": " << error;
    if (c.chord) {
      EXPECT_EQ(hotkey_chord_text(chord), c.chord) << c.text;
    } else {
      // Only a part of the message is compared; the full text is printed when it does not match.
      EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
    }
  }
}

// Merges the text over the built-in tables, so those rows are present in the result too. The last
// argument is the name that problem messages start with.
CommandsLoad load(std::string_view text) {
  return merge_commands(built_in_commands(), text, "commands.toml");
}

Lines step_texts(const std::vector<Step>& steps) {
  Lines out;
  for (const Step& s : steps) out.push_back(s.text);
  return out;
}

// Of the six rows two load. "alt+ctrl+t" is refused because it reads as the same chord as
// "ctrl+alt+t" above it: the first row wins and keeps its own steps.
TEST(HotkeysTable, LoadsInFileOrderAndSkipsEachBadLineAlone) {
  const CommandsLoad l = load(
      "[hotkeys]\n"
      "\"win+f8\" = [\"chime\"]\n"
      "\"t\" = [\"chime\"]\n"
      "\"ctrl+alt+t\" = [\"tell_time\", \"tell_date\"]\n"
      "\"alt+ctrl+t\" = [\"chime\"]\n"
      "\"ctrl+alt+x\" = [\"no_such_verb\"]\n"
      "\"ctrl+alt+y\" = \"chime\"\n");
  ASSERT_EQ(l.tables.hotkeys.size(), 2u);
  EXPECT_EQ(hotkey_chord_text(l.tables.hotkeys[0].chord), "win+f8");
  EXPECT_EQ(hotkey_chord_text(l.tables.hotkeys[1].chord), "ctrl+alt+t");
  EXPECT_EQ(step_texts(l.tables.hotkeys[1].steps), (Lines{"tell_time", "tell_date"}));
  ASSERT_EQ(l.problems.size(), 4u) << testing::PrintToString(l.problems);
  EXPECT_EQ(l.problems[0].rfind("commands.toml:3:7: hotkey \"t\" needs", 0), 0u) << l.problems[0];
  EXPECT_EQ(l.problems[1],
            "commands.toml:5:16: hotkey ctrl+alt+t has a line earlier in the file; the hotkey is "
            "skipped");
  // The array opens at column 16, so 17 points at the unknown step itself and not at the row's
  // value.
  EXPECT_EQ(l.problems[2].rfind("commands.toml:6:17: ", 0), 0u) << l.problems[2];
  EXPECT_EQ(l.problems[3],
            "commands.toml:7:16: steps must be an array of strings; the row is skipped");
  // The other tables are untouched, and the counts name the hotkeys.
  EXPECT_EQ(table_counts(l.tables), "按鍵 27 列、語句 27 列、遙控按鈕 17 列、快速鍵 2 個");
  // With no hotkeys the count leaves that part out instead of showing a zero.
  EXPECT_EQ(table_counts(built_in_commands()), "按鍵 27 列、語句 27 列、遙控按鈕 17 列");
  EXPECT_NE(
      describe_tables(l.tables).find("hotkey \"ctrl+alt+t\": [\"tell_time\", \"tell_date\"]\n"),
      std::string::npos);
}

// Double brackets make an array of tables in TOML, which is refused with a single problem and no
// rows.
TEST(HotkeysTable, MustBeATable) {
  const CommandsLoad l = load("[[hotkeys]]\nx = 1\n");
  EXPECT_TRUE(l.tables.hotkeys.empty());
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_NE(l.problems[0].find("hotkeys must be written [hotkeys]"), std::string::npos);
}

// A desktop whose watch records what it was asked to take and lets the test
// press; `refuse` names chords it leaves out.
struct FakeHotkeys {
  // Grows by one with each call of watch_hotkeys, so its size shows whether a reload took chords
  // again.
  std::vector<Lines> taken;  // the chords of each watch, in order
  HotkeyPressed press;       // the latest watch's
  int alive = 0;             // watches not destroyed yet
  std::string refuse;        // a chord text that another program holds
  struct Watch : HotkeyWatch {
    // Refers to the counter in FakeHotkeys, which therefore has to outlive each watch it hands
    // out.
    int& alive;
    explicit Watch(int& a) : alive(a) { ++alive; }
    ~Watch() override { --alive; }
  };
  void install(Desktop& desk) {
    desk.watch_hotkeys = [this](const std::vector<HotkeyChord>& chords, HotkeyPressed pressed,
                                Lines& refused) -> std::unique_ptr<HotkeyWatch> {
      Lines texts;
      for (const HotkeyChord& c : chords) {
        // A refused chord keeps its place in the list, so the index given to press still matches
        // the row's position in the file.
        texts.push_back(hotkey_chord_text(c));
        if (texts.back() == refuse) refused.push_back("hotkey " + refuse + " is held");
      }
      taken.push_back(texts);
      press = std::move(pressed);
      return std::make_unique<Watch>(alive);
    };
  }
};

struct Presses : testing::Test {
  void SetUp() override {
    fake.install(st);
    // Installed second, so that this watch is the one left in st.desk whatever fake.install put
    // there.
    hotkeys.install(st.desk);
  }
  void use(std::string_view file) {
    // Swaps the tables only; chords are taken later, by hotkeys_begin or hotkeys_follow_commands.
    st.commands = std::make_shared<const CommandTables>(load(file).tables);
  }
  // Starts as start-up does; each press is queued here as the main loop's
  // queue would hold it.
  Lines begin() {
    ConsoleCapture console;
    hotkeys_begin(st, [this](std::uint64_t g, std::size_t c) { queued.emplace_back(g, c); });
    return console.lines();
  }
  void run_queued() {
    for (auto [g, c] : queued) run_hotkey(st, g, c);
    queued.clear();
  }
  FakeDesktop fake;
  // Declared before st and so destroyed after it: a test may end without hotkeys_end, and a watch
  // that goes with st still counts down here.
  FakeHotkeys hotkeys;
  AppState st;
  std::vector<std::pair<std::uint64_t, std::size_t>> queued;
};

TEST_F(Presses, APressRunsItsRowAndARefusedChordIsOneLine) {
  use("[hotkeys]\n\"ctrl+alt+t\" = [\"log t\"]\n\"ctrl+alt+g\" = [\"chime\"]\n");
  hotkeys.refuse = "ctrl+alt+g";
  EXPECT_EQ(begin(), Lines{"⚠️ hotkey ctrl+alt+g is held"});
  ASSERT_EQ(hotkeys.taken, (std::vector<Lines>{{"ctrl+alt+t", "ctrl+alt+g"}}));
  ConsoleCapture console;
  // A press only adds to the queue; its row runs in run_queued. The log step shows on the console
  // and the chime in the fake's calls, hence the two checks.
  hotkeys.press(0);
  hotkeys.press(1);
  run_queued();
  EXPECT_EQ(console.lines(), Lines{"t"});
  EXPECT_EQ(fake.calls, Lines{"chime"});
  hotkeys_end(st);
  EXPECT_EQ(hotkeys.alive, 0) << "the chords went back";
}

TEST_F(Presses, AReloadTakesNewChordsAndDropsPressesOfTheOldOnes) {
  use("[hotkeys]\n\"ctrl+alt+t\" = [\"log old\"]\n");
  begin();
  hotkeys.press(0);  // queued before the reload
  // The chord stays and only its steps change, so the existing watch can serve on and nothing is
  // taken anew.
  use("[hotkeys]\n\"ctrl+alt+t\" = [\"log same chord\"]\n");
  hotkeys_follow_commands(st);
  EXPECT_EQ(hotkeys.taken.size(), 1u) << "the same chords are not taken again";
  use("[hotkeys]\n\"win+f8\" = [\"log new\"]\n");
  hotkeys_follow_commands(st);
  EXPECT_EQ(hotkeys.taken.back(), Lines{"win+f8"});
  EXPECT_EQ(hotkeys.alive, 1) << "the old watch went before the new one came";
  // The queue now holds two presses of row 0, one from before the reloads and one from the new
  // watch. The row index cannot tell them apart; the number queued beside it does, and only "new"
  // is printed.
  hotkeys.press(0);
  ConsoleCapture console;
  run_queued();
  EXPECT_EQ(console.lines(), Lines{"new"});
}

TEST_F(Presses, WithoutRowsNothingIsTakenOrSaid) {
  use("");
  EXPECT_TRUE(begin().empty());
  EXPECT_TRUE(hotkeys.taken.empty());
  // Having no rows comes before having no support: a desktop without hotkeys is worth a warning
  // only when the file asks for some, as the next test does.
  st.desk.watch_hotkeys = nullptr;
  EXPECT_TRUE(begin().empty()) << "not even on a desktop without hotkeys";
}

TEST_F(Presses, ADesktopWithoutHotkeysSaysSoOnce) {
  st.desk.watch_hotkeys = nullptr;
  use("[hotkeys]\n\"ctrl+alt+t\" = [\"log t\"]\n");
  EXPECT_EQ(begin(),
            Lines{"⚠️ 快速鍵：這個桌面不支援，不使用 [hotkeys] 的快速鍵"});
}

}  // namespace
