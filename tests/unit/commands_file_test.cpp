// The commands file: checking every row as it loads, merging onto the
// built-in rows, the built-in file itself, and the live reload on a real file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "commands/file_watch.h"
#include "commands/live_commands.h"
#include "commands/phrase_runner.h"
#include "commands/phrase_text.h"
#include "commands/tables.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "support/receiver.h"

namespace {

using Lines = std::vector<std::string>;

// The trigger names of a table, in order.
Lines key_names(const CommandTables& t) {
  Lines out;
  for (const KeyRow& r : t.keys) out.push_back(r.name);
  return out;
}
Lines step_texts(const std::vector<Step>& steps) {
  Lines out;
  for (const Step& s : steps) out.push_back(s.text);
  return out;
}

CommandsLoad load(std::string_view text) {
  return merge_commands(built_in_commands(), text, "commands.toml");
}

TEST(BuiltInCommands, HoldTodaysRowsInTheirOrder) {
  const CommandTables t = built_in_commands();
  EXPECT_EQ(key_names(t),
            (Lines{"1", "2", "3", "z", "a", "b", "c", "f1", "s", "f", "7", "4",     "5", "6",
                   "d", "t", "m", "q", "r", "w", "x", "h",  "/", "p", "v", "space", "f8"}));
  // C chimes, then looks for the receiver: one row, as a user's file can write it.
  EXPECT_EQ(step_texts(t.keys[6].steps), (Lines{"chime", "say 偵測連線", "probe_link"}));
  ASSERT_EQ(t.phrases.size(), 27u);
  ASSERT_EQ(t.buttons.size(), 17u);
  EXPECT_EQ(t.buttons[5].token, "LED\x01");
  EXPECT_EQ(step_texts(t.keys[10].steps), (Lines{"open D:\\115\\226\\拍片M3.docx", "chime"}));
  // The blank doubled inside the spoken text stays, as written.
  EXPECT_EQ(t.phrases[6].steps[1].arg, "修改行號  566 行附近");
}

TEST(BuiltInCommands, PrintedFileLoadsBackToTheSameTables) {
  // Read as a file of its own and as a user's file on top of the built-in
  // rows (every trigger then replaces its own row in place): no problem,
  // and exactly the built-in tables.
  const std::string built_in = describe_tables(built_in_commands());
  for (const CommandsLoad& again :
       {merge_commands(CommandTables{}, default_commands_text(), "printed"),
        load(default_commands_text())}) {
    EXPECT_TRUE(again.problems.empty()) << testing::PrintToString(again.problems);
    EXPECT_EQ(describe_tables(again.tables), built_in);
  }
}

// A key row whose one step is `step`: a fault of the step is at 3:10.
std::string key_row(const std::string& step) {
  return "[[key]]\nkey = \"k\"\nsteps = [\"" + step + "\"]";
}

// Each kind of bad input: its one line (position and the problem named),
// the row skipped and the rest of the file loaded.
TEST(CommandsFile, EachProblemSkipsItsRowOnly) {
  const struct {
    const char* name;
    std::string row;
    std::string problem;  // the line after "commands.toml:"
  } cases[] = {
      {"unknown verb", key_row("shout hi"), "3:10: unknown verb \"shout\""},
      {"empty step", key_row(""), "3:10: empty step"},
      {"bad pause", key_row("pause soon"), "3:10: pause needs seconds"},
      {"negative pause", key_row("pause -1"), "3:10: pause needs seconds"},
      {"pause nan", key_row("pause nan"), "3:10: pause needs seconds"},
      {"huge pause", key_row("pause 1e9"), "3:10: pause needs seconds"},
      {"unknown key to press", key_row("press f13"), "3:10: unknown key name \"f13\""},
      {"bad chord", key_row("hotkey ctrl+"), "3:10: unknown key name \"\""},
      {"argument where none goes", key_row("chime loud"), "3:10: chime takes no argument"},
      {"say nothing", key_row("say "), "3:10: say needs a text"},
      {"unknown target", key_row("open {targets.nope}"), "3:10: unknown setting {targets.nope}"},
      {"capture too long", key_row("timed_capture 600"), "3:10: timed_capture needs whole seconds"},
      {"slide show without item", key_row("start_slide_show 2"), "3:10: start_slide_show needs"},
      {"unknown key name", "[[key]]\nkey = \"hyper\"\nsteps = [\"chime\"]",
       "2:7: unknown key name \"hyper\""},
      {"key not a string", "[[key]]\nkey = 1\nsteps = [\"chime\"]", "2:7: key must be a string"},
      {"no trigger", "[[button]]\nsteps = [\"chime\"]", "1:1: the row has no token"},
      {"no steps", "[[button]]\ntoken = \"G20\"", "1:1: the row has no steps"},
      {"steps not a list", "[[button]]\ntoken = \"G20\"\nsteps = \"chime\"",
       "3:9: steps must be an array of strings"},
      {"a step not a string", "[[button]]\ntoken = \"G20\"\nsteps = [\"chime\", 3]",
       "3:19: a step must be a string"},
      {"unknown field", "[[button]]\ntoken = \"G20\"\nstep = [\"chime\"]",
       "3:8: unknown field step"},
      {"empty phrases", "[[phrase]]\nphrases = []\nsteps = [\"chime\"]", "2:11: phrases must be"},
      {"bad match", "[[phrase]]\nphrases = [\"x\"]\nmatch = \"fuzzy\"\nsteps = [\"chime\"]",
       "3:9: match must be"},
      {"remove with steps", "[[key]]\nkey = \"d\"\nremove = true\nsteps = [\"chime\"]",
       "4:9: a row with remove = true has no steps"},
      {"remove what is not there", "[[key]]\nkey = \"f12\"\nremove = true",
       "1:1: remove = true, but"},
      {"unknown table", "[[keys]]\nkey = \"k\"\nsteps = [\"chime\"]", "1:1: unknown table keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A good row after the bad one still loads.
    const CommandsLoad r = load(c.row + "\n\n[[key]]\nkey = \"f9\"\nsteps = [\"log fine\"]\n");
    ASSERT_TRUE(r.parsed);
    ASSERT_EQ(r.problems.size(), 1u) << testing::PrintToString(r.problems);
    EXPECT_EQ(r.problems[0].rfind("commands.toml:" + c.problem, 0), 0u) << r.problems[0];
    EXPECT_EQ(r.tables.keys.back().name, "f9");
    EXPECT_EQ(r.tables.phrases.size(), 27u);
    EXPECT_EQ(r.tables.buttons.size(), 17u);
    EXPECT_EQ(r.tables.keys.size(), 28u);
  }
}

TEST(CommandsFile, ADuplicateTriggerKeepsTheFirstRow) {
  const CommandsLoad r = load(
      "[[button]]\ntoken = \"G20\"\nsteps = [\"log first\"]\n"
      "[[button]]\ntoken = \"G20\"\nsteps = [\"log second\"]\n"
      "[[phrase]]\nphrases = [\"a\", \"b\"]\nsteps = [\"log ab\"]\n"
      "[[phrase]]\nphrases = [\"c\", \"b\"]\nsteps = [\"log cb\"]\n"
      // A skipped row's triggers were never written: this one is new.
      "[[phrase]]\nphrases = [\"c\"]\nsteps = [\"log c\"]\n");
  ASSERT_EQ(r.problems.size(), 2u) << testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].rfind("commands.toml:4:1: this button trigger has a row earlier", 0), 0u)
      << r.problems[0];
  EXPECT_EQ(r.problems[1].rfind("commands.toml:10:1: this phrase trigger", 0), 0u) << r.problems[1];
  EXPECT_EQ(step_texts(r.tables.buttons.back().steps), Lines{"log first"});
  const std::size_t n = r.tables.phrases.size();
  EXPECT_EQ(r.tables.phrases[n - 2].phrases, (Lines{"a", "b"}));
  EXPECT_EQ(r.tables.phrases[n - 1].phrases, (Lines{"c"}));
}

TEST(CommandsFile, EveryProblemIsOneLineWhateverTheFileQuotes) {
  // The parser quotes what it saw, here a line break; a step holds one.
  for (const char* text :
       {"[[key]]\nkey = in\n", "[[key]]\nkey = \"k\"\nsteps = [\"a\\nb c\"]\n"}) {
    const CommandsLoad r = load(text);
    ASSERT_EQ(r.problems.size(), 1u) << text;
    EXPECT_EQ(r.problems[0].find('\n'), std::string::npos) << r.problems[0];
    EXPECT_EQ(r.problems[0].rfind("commands.toml:", 0), 0u) << r.problems[0];
  }
}

TEST(CommandsFile, AFileThatDoesNotParseLeavesTheTables) {
  const CommandsLoad r = load("[[key]]\nkey = \"1\nsteps = [\"chime\"]\n");
  EXPECT_FALSE(r.parsed);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].rfind("commands.toml:2:", 0), 0u) << r.problems[0];
  EXPECT_EQ(describe_tables(r.tables), describe_tables(built_in_commands()));
}

TEST(CommandsFile, RowsReplaceInPlaceAddAfterAndRemove) {
  const CommandsLoad r = load(R"(
[[key]]
key = "f9"
steps = ["log new key"]

[[key]]
key = "1"
steps = ["open MY.DOCX"]

[[key]]
key = "D"
remove = true

[[key]]
key = "c"
steps = ["log one c"]

[[phrase]]
phrases = ["幾點", "what time"]
steps = ["say 不告訴你"]

[[phrase]]
phrases = ["打開音樂", "music"]
match = "contains"
steps = ["say 好的", "open https://example.org/music"]

[[button]]
token = "G11"
steps = ["log G11 pressed", "press volumemute"]

[[button]]
token = "LED\u0001"
remove = true
)");
  ASSERT_TRUE(r.problems.empty()) << testing::PrintToString(r.problems);
  const CommandTables& t = r.tables;
  // "1" in place; "d" gone; the two C rows are one, where the first was;
  // "f9" after the built-in rows.
  EXPECT_EQ(key_names(t),
            (Lines{"1", "2", "3", "z", "a", "b", "c", "f1", "s", "f", "7",     "4",  "5", "6",
                   "t", "m", "q", "r", "w", "x", "h", "/",  "p", "v", "space", "f8", "f9"}));
  EXPECT_EQ(step_texts(t.keys[0].steps), Lines{"open MY.DOCX"});
  EXPECT_EQ(step_texts(t.keys[6].steps), Lines{"log one c"});
  // The 幾點 row keeps its place with the new phrases and steps.
  ASSERT_EQ(t.phrases.size(), 28u);
  EXPECT_EQ(t.phrases[16].phrases, (Lines{"幾點", "what time"}));
  EXPECT_TRUE(t.phrases.back().contains);
  ASSERT_EQ(t.buttons.size(), 17u);
  EXPECT_EQ(t.buttons.back().token, "G11");
  for (const ButtonRow& b : t.buttons) EXPECT_NE(b.token, "LED\x01");
}

// The phrase table on the merged rows, through the recording desktop.
struct PhraseRun {
  AppState st;
  FakeDesktop fake;
  explicit PhraseRun(std::string_view file) {
    st.settings.recognition_match = PhraseMatch::Exact;  // these rows match whole texts
    fake.install(st);
    const CommandsLoad r = load(file);
    EXPECT_TRUE(r.problems.empty()) << testing::PrintToString(r.problems);
    st.commands = std::make_shared<const CommandTables>(r.tables);
  }
  Lines run(const std::string& text) {
    fake.calls.clear();
    ConsoleCapture quiet;
    run_phrase_commands(st, text);
    return fake.calls;
  }
};

TEST(PhraseRows, ContainsMatchesInsideTheTextExactRowsStayWhole) {
  PhraseRun p(R"(
[[phrase]]
phrases = ["音樂"]
match = "contains"
steps = ["open music.mp3"]
)");
  EXPECT_EQ(p.run("打開音樂吧"), Lines{"open music.mp3"});
  EXPECT_EQ(p.run("音樂"), Lines{"open music.mp3"});
  EXPECT_EQ(p.run("音"), Lines{});
  EXPECT_EQ(p.run("幾點了"), Lines{});  // the built-in 幾點 row is exact
  EXPECT_EQ(p.run("---無語音"), Lines{});
}

TEST(PhraseRows, NormalizationIsOptInAndOnlyForMatching) {
  PhraseRun p("");
  const std::string whisper = "  几点？";
  EXPECT_EQ(p.run(whisper), Lines{});
  p.st.settings.recognition_normalize = true;
  const Lines calls = p.run(whisper);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("say temp.mp3 ", 0), 0u) << calls[0];
}

TEST(PhraseText, Normalize) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"几点？", "幾點"},
      {"  幾號。", "幾號"},
      {"ｗｏｒｄ！", "word"},  // full-width letters and mark
      {"３Ｄ影片", "3D影片"},
      {"word.", "word"},
      {"p i n v a l l", "p i n v a l l"},  // blanks inside stay
      {"打开", "打開"},                    // characters, not vocabulary (not 開啟)
      {"吃螃蟹", "吃螃蟹"},                // Taiwan's 吃, not 喫
      {"复制，", "複製"},
      {"，", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_phrase(c.in), c.out) << c.in;
}

// --- live reload on a real file --------------------------------------------

class LiveReload : public testing::Test {
 protected:
  void SetUp() override {
    write_file("commands.toml", "[[key]]\nkey = \"f9\"\nsteps = [\"log one\"]\n");
    {
      ConsoleCapture quiet;
      load_commands(st);
    }
    watch_commands(st, [this] {
      std::lock_guard<std::mutex> lock(mu);
      ++wakes;
      cv.notify_all();
    });
    ASSERT_TRUE(st.commands_watch);
  }
  void TearDown() override { stop_watching_commands(st); }

  // Waits for the watcher's next wake, then reloads as the main loop does.
  Lines reload_after_wake() {
    std::unique_lock<std::mutex> lock(mu);
    const int before = seen;
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return wakes > before; }))
        << "no wake";
    seen = wakes;
    lock.unlock();
    ConsoleCapture console;
    reload_commands_if_changed(st);
    return console.lines();
  }
  std::string last_key_steps() { return st.commands->keys.back().steps[0].text; }

  TempWorkDir dir;
  AppState st;
  std::mutex mu;
  std::condition_variable cv;
  int wakes = 0;
  int seen = 0;
};

TEST_F(LiveReload, AWriteTakesEffectAtTheNextReload) {
  EXPECT_EQ(last_key_steps(), "log one");
  write_file("commands.toml", "[[key]]\nkey = \"f9\"\nsteps = [\"log two\"]\n");
  EXPECT_EQ(reload_after_wake(),
            Lines{"commands.toml 已重新載入：按鍵 28 列、語句 27 列、遙控按鈕 17 列"});
  EXPECT_EQ(last_key_steps(), "log two");
  // Nothing changed since: no reload, no line.
  ConsoleCapture console;
  reload_commands_if_changed(st);
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(LiveReload, ABrokenFileKeepsTheTablesAndNamesTheLine) {
  write_file("commands.toml", "[[key]]\nkey = \"f9\"\nsteps = [\"log two\"\n");
  const Lines lines = reload_after_wake();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("commands.toml:3:", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("the commands in force are kept"), std::string::npos) << lines[0];
  EXPECT_EQ(last_key_steps(), "log one");
}

TEST_F(LiveReload, AnEditorsRenameAndADeletionAreSeen) {
  write_file(".commands.toml.swp", "[[key]]\nkey = \"f9\"\nsteps = [\"log renamed\"]\n");
  std::filesystem::rename(".commands.toml.swp", "commands.toml");
  reload_after_wake();
  EXPECT_EQ(last_key_steps(), "log renamed");
  std::filesystem::remove("commands.toml");
  EXPECT_EQ(reload_after_wake(),
            Lines{"commands.toml 已重新載入：按鍵 27 列、語句 27 列、遙控按鈕 17 列"});
  EXPECT_EQ(st.commands->keys.back().name, "f8");
}

TEST_F(LiveReload, TablesInUseOutliveAReload) {
  const std::shared_ptr<const CommandTables> running = st.commands;
  write_file("commands.toml", "");
  reload_after_wake();
  EXPECT_NE(st.commands, running);
  EXPECT_EQ(running->keys.back().steps[0].text, "log one");
}

}  // namespace
