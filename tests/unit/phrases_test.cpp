// The voice command table, driven through the recording fake: each case is
// one recognised text and everything the table must do for it, in order.
#include "commands/phrase_runner.h"
#include "commands/tables.h"

#include <gtest/gtest.h>

#include "support/receiver.h"
#include "support/trace.h"

#include <regex>

#include "base/log.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"

namespace {

// Clock readings can't be fixed in advance, so this pattern checks only the shape of the spoken
// time: a part of the day, an hour of one or two digits and a minute of exactly two. 上午9點05分 fits,
// 上午9點5分 does not.
const std::string kTime = "(上午|下午|晚上)\\d{1,2}點\\d{2}分";
const std::string kDate = "\\d{4}年\\d{1,2}月\\d{1,2}日，星期(一|二|三|四|五|六|日)";

// One row of the table. A text of nullopt stands for nothing recognised, which is kept apart from
// an empty string; empty lists mean that the text must cause no calls or no console lines.
struct Case {
  std::optional<std::string> text;
  std::vector<std::string> calls;  // the fake's calls, in order (regular expressions)
  std::vector<std::string> logs;   // console lines, in order (regular expressions)
};

// Expected targets are read from a default Settings, so a changed default address needs no edit
// here. Literal dots and plus signs in the rows are escaped because each entry is a regular
// expression.
std::vector<Case> cases() {
  const WebTargets t = Settings().targets;
  const std::string fig4 = "易學、易改、語音引導、閉眼學習";
  const std::string mcley = "經由語音引導、閉眼學習用聽的、開眼練習、DEBUG程式";
  // Shared by the spoken call and the last console line of the disk rows. The 120.00 comes from
  // the free space given to the fake drive in the test below.
  const std::string disk = "C碟剩餘空間: 120.00 G B";
  // Rows with empty lists matter as much as the others: "Word" and "Menu" show that case counts, "
  // 幾點" and "幾點 " that spaces are not trimmed, and "幾點幾號" that two phrases run together match
  // neither.
  return {
      {"word去哪裡了", {"open TEST\\.DOCX"}, {}},
      {"word", {"open TEST\\.DOCX"}, {}},
      {"Word", {}, {}},
      {"系統空間",
       {"drive_space C:", "say temp\\.mp3 " + disk},
       {"C 碟總容量: 500\\.00 GB", "C 碟剩餘空間: 120\\.00 GB", "已使用空間: 380\\.00 GB", disk}},
      {"記憶體", {"drive_space C:", "say temp\\.mp3 " + disk}, {".*", ".*", ".*", disk}},
      {"收音機", {"open " + q(t.radio)}, {}},
      {"radio", {"open " + q(t.radio)}, {}},
      {"全選", {"hotkey ctrl\\+a"}, {}},
      {"複製", {"hotkey ctrl\\+c"}, {}},
      {"貼上", {"hotkey ctrl\\+v"}, {}},
      {"鍵盤修改", {"say temp\\.mp3 修改行號  566 行附近"}, {"修改行號 566 行附近"}},
      {"四大特點", {"say temp\\.mp3 " + fig4}, {fig4}},
      {"特點", {"say temp\\.mp3 " + fig4}, {fig4}},
      {"閉眼學習", {"say temp\\.mp3 " + mcley}, {mcley}},
      {"r g o o", {"open LIFE\\\\PRGOO\\.PNG"}, {}},
      {"遙控Google", {"open LIFE\\\\PRGOO\\.PNG"}, {}},
      {"對發票", {"open " + q(t.invoice)}, {}},
      {"發票", {"open " + q(t.invoice)}, {}},
      {"拍片", {"say temp\\.mp3 使用 P S 2 拍片", "open " + q(t.filming_short)}, {}},
      {"美食", {"say temp\\.mp3 回憶、紀錄美食的味道", "open LIFE\\\\PFOOD\\.jpg"}, {}},
      {"吃螃蟹", {"open LIFE\\\\PCRAB\\.jpg"}, {}},
      {"螃蟹", {"open LIFE\\\\PCRAB\\.jpg"}, {}},
      {"彈珠台", {"open LIFE", "open " + q(t.pinball_short), "say temp\\.mp3 設計在第129行"}, {}},
      {"p i n v a l l",
       {"open LIFE", "open " + q(t.pinball_short), "say temp\\.mp3 設計在第129行"},
       {}},
      {"3D影片", {"open " + q(t.video_3d)}, {}},
      {"3D", {"open " + q(t.video_3d)}, {}},
      {"幾點", {"say temp\\.mp3 " + kTime}, {kTime}},
      {" 幾點", {}, {}},
      {"幾點 ", {}, {}},
      {"幾號", {"say temp\\.mp3 " + kDate}, {kDate}},
      {"星期幾", {"say temp\\.mp3 " + kDate}, {kDate}},
      {"中廣", {"open " + q(t.radio)}, {}},
      {"中廣流行網", {"open " + q(t.radio)}, {}},
      {"吃什麼", {"say temp\\.mp3 吃烤肉"}, {}},
      {"介紹一下", {"say temp\\.mp3 您好、我是MERU A I 聲控電腦，可以紀錄您的靈感及作品"}, {}},
      {"指令", {"say temp\\.mp3 指令、介紹一下、參考 menu、、、，可以自己設計"}, {}},
      {"menu", {"say temp\\.mp3 指令、介紹一下、參考 menu、、、，可以自己設計"}, {}},
      {"Menu", {}, {}},
      {"我的夢", {"open " + q(t.dream_song)}, {}},
      {"老鷹之歌", {"open " + q(t.condor_song)}, {}},
      {"靜音", {"key volumemute"}, {"MUTE"}},
      {"大聲", {"key volumeup"}, {"VOL\\+"}},
      {"小聲", {"key volumedown"}, {"VOL-"}},
      {"小生", {"key volumedown"}, {"VOL-"}},
      {"---無語音", {}, {}},
      {std::nullopt, {}, {}},
      {"", {}, {}},
      {"幾點幾號", {}, {}},
      {"複製貼上", {}, {}},
  };
}

TEST(PhraseTable, EachTextDoesExactlyItsRowsActionsInOrder) {
  for (const Case& c : cases()) {
    // Labels a failure with its row; a missing text reads as nothing and an empty one as a pair of
    // quotes.
    const std::string name = c.text ? "\"" + *c.text + "\"" : "nothing";
    // State and fake are built anew for each row, so calls recorded for one phrase can't show up
    // in the next.
    AppState st;
    st.settings.recognition_match = PhraseMatch::Exact;  // these rows match whole texts
    FakeDesktop fake;
    // Total, used and free bytes. Shifting by 30 multiplies by 2^30, so 500, 380 and 120 come out
    // as the 500.00, 380.00 and 120.00 GB in the report.
    fake.drive = {500ull << 30, 380ull << 30, 120ull << 30};
    fake.install(st);
    st.commands = std::make_shared<const CommandTables>(built_in_commands());
    Trace trace;
    trace.start(fake, st);
    run_phrase_commands(st, c.text);
    trace.stop();
    // The trace in order, seen as the console's lines and the fake's calls.
    std::vector<std::string> logs;
    // Keeps only entries that begin with "log " and drops those four characters, so "log MUTE" is
    // compared as "MUTE".
    for (const std::string& e : trace.events)
      if (e.rfind("log ", 0) == 0) logs.push_back(e.substr(4));
    // Calls and console lines are compared as two separate lists; how they interleave is checked
    // for the disk report in the next test.
    expect_trace(name + ", calls", fake.calls, c.calls);
    expect_trace(name + ", console", logs, c.logs);
  }
}

TEST(PhraseTable, DiskReportSpeaksAfterLoggingReportAndSentence) {
  AppState st;
  st.settings.recognition_match = PhraseMatch::Exact;  // these rows match whole texts
  FakeDesktop fake;
  fake.drive = {500ull << 30, 380ull << 30, 120ull << 30};
  fake.install(st);
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  // Taken after install, so the wrapper below can pass on to the speak function already in place;
  // calling st.speak from inside it would recurse without end.
  SpeakFn inner = st.speak;
  st.speak = [inner](const std::string& text, const std::string& file, double max_seconds) {
    // Leaves a mark in the console at the moment of speaking, which puts speech and log lines into
    // one ordered text.
    log_line("<spoken>");
    inner(text, file, max_seconds);
  };
  ConsoleCapture console;
  run_phrase_commands(st, "系統空間");
  // Compares the whole text, so an extra line or a mark before the sentence fails.
  EXPECT_EQ(console.text(),
            "C 碟總容量: 500.00 GB\nC 碟剩餘空間: 120.00 GB\n已使用空間: 380.00 GB\n"
            "C碟剩餘空間: 120.00 G B\n<spoken>\n");
  // The command also stores the free space in the state, in units of 2^30 bytes.
  EXPECT_DOUBLE_EQ(st.free_space_gib, 120.0);
}

TEST(PhraseTable, FailingOperationsAreLoggedAndTheRowGoesOn) {
  AppState st;
  st.settings.recognition_match = PhraseMatch::Exact;  // these rows match whole texts
  FakeDesktop fake;
  // Makes the fake's open operation fail; speaking is left working.
  fake.failing = {"open"};
  fake.install(st);
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  ConsoleCapture console;
  // This phrase opens two things and then speaks, so it shows whether a failure early in a row
  // stops the later actions.
  run_phrase_commands(st, "彈珠台");
  const std::string out = console.text();
  // The sentence is the row's last action, so finding it at the end proves that the row ran on
  // past the failed opens.
  EXPECT_EQ(fake.calls.back(), "say temp.mp3 設計在第129行");
  // A substring search, because the console may hold other lines too, such as one for the second
  // open.
  EXPECT_NE(out.find("open failed: LIFE"), std::string::npos) << out;
}

}  // namespace
