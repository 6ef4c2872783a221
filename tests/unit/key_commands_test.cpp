// The keyboard table, driven through the recording fake: each case is one
// keyboard snapshot and everything the table must do for it, in order, as
// one trace of console lines, chimes and desktop / speech calls.
#include "commands/dispatch.h"
#include "commands/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <type_traits>

#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "remote/receiver.h"
#include "support/receiver.h"
#include "support/trace.h"
#include "support/voice_fakes.h"

namespace {

// Matched rather than compared, since the clock is the real one: the hour has one or two digits,
// the minutes exactly two, so 下午3點05分 fits and 下午3點5分 does not.
const std::string kTime = "(上午|下午|晚上)\\d{1,2}點\\d{2}分";
const std::string kDate = "\\d{4}年\\d{1,2}月\\d{1,2}日，星期(一|二|三|四|五|六|日)";

struct Case {
  const char* name;
  // A set, not a sequence: run() turns it into flags by scancode, so the order written here cannot
  // affect the trace.
  std::vector<SDL_Scancode> held;
  std::vector<std::string> trace;             // regular expressions, in order
  // nullopt makes the recogniser answer Unintelligible, which is how a case reaches the branch
  // where nothing was understood.
  std::optional<std::string> heard = "幾點";  // what the recogniser makes of the phrase
};

// Holds the state and the fake desktop that run() wires together. A test sets its fields on st and
// fake first and then calls run(), which replaces only the commands, the recogniser and what the
// fakes install.
class KeyTable : public ::testing::Test {
 protected:
  // Done once for the suite, because SDL is process-wide and no test changes it. The driver has to
  // be set before SDL_Init, which reads it to choose the video driver.
  static void SetUpTestSuite() {
    // The keymap comes with the video subsystem; the dummy driver gives
    // SDL's default (US) layout.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // Runs the table once on a snapshot with `held` down; returns the trace.
  std::vector<std::string> run(const std::vector<SDL_Scancode>& held,
                               std::optional<std::string> heard = "幾點") {
    // Installed again on every run, since a test may have assigned a fresh AppState, which drops
    // the earlier table and hooks.
    st.commands = std::make_shared<const CommandTables>(built_in_commands());
    fake.install(st);
    ScriptedMic mic;
    mic.audio = speech_after(1, 1);
    mic.install(st);
    // Ignores the recorded audio and answers with the scripted phrase, so the trace depends on the
    // table and not on recognition. The phrase is captured by value because the function stays in
    // st after run() returns.
    st.recognize = [heard](const Pcm16&, const std::stop_token&) {
      Recognition r;
      r.kind = heard ? Recognition::Text : Recognition::Unintelligible;
      r.text = heard.value_or("");
      return r;
    };
    voice_input_start(st);
    // Zeroed first, so every key not in `held` reads as up; the array spans all scancodes because
    // the table looks keys up by that index.
    Uint8 keys[SDL_NUM_SCANCODES] = {};
    for (SDL_Scancode k : held) keys[k] = 1;
    Trace trace;
    // Started after the set-up and stopped straight after the table, so that the trace holds only
    // what this one pass over the keys caused.
    trace.start(fake, st);
    run_key_commands(st, keys);
    trace.stop();
    return trace.events;
  }

  AppState st;
  FakeDesktop fake;
};

// Compares whole traces, so a missing step, an extra one or a swapped pair fails the case.
// Sequences shared by several rows are named once below and joined where needed.
TEST_F(KeyTable, EachSnapshotDoesExactlyItsRowsActionsInOrder) {
  // The default targets, which are also what a fresh AppState starts with. q() makes an address
  // match literally inside the expected regular expression.
  const WebTargets t = Settings().targets;
  const std::string info = q(t.system_info);
  const std::vector<std::string> system_info = {
      "log MERUS 系統資訊:", "say temp\\.mp3 MERUS 秘書幫忙做專題", "log " + info, "open " + info};
  // Differs from row24 in the pauses and the closing chime: this row waits 2 before F5, then 1,
  // then chimes, while P waits 1 and ends at F5. The case with both keys held shows that neither
  // borrows from the other.
  const std::vector<std::string> row2 = {"log test ppt", "open TEST\\.PPTX", "pause 2",
                                         "key F5",       "pause 1",          "chime"};
  const std::vector<std::string> row24 = {"log test ppt", "open TEST\\.PPTX", "pause 1", "key F5"};
  // No receiver is set in these cases, so the row ends in the "no link" line; the test with a
  // pseudo-terminal covers the other ending.
  const std::vector<std::string> row_c = {"chime", "say temp\\.mp3 偵測連線",
                                          "log no link Device!"};
  // The clipboard is read back before Ctrl+V is sent, so the order of these four is part of the
  // expectation. Space cannot reuse the list, since its row pauses 0.5 between the log line and
  // the reading.
  const std::vector<std::string> paste = {"clipboard_set 幾點", "log 已複製到剪貼簿: 幾點",
                                          "clipboard_get", "hotkey ctrl\\+v"};
  const std::string view_error = "錯誤：無法從網址中提取影片ID";
  // Lays the parts end to end in the order given, so a case built from two rows also fixes which
  // row runs first.
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Most cases hold one key. The last ones hold several, to show that rows run in table order
  // whatever the order of the keys, that a held key does not block another, and that keypad digits
  // or keys without a row do nothing.
  const std::vector<Case> cases = {
      {"1", {SDL_SCANCODE_1}, {"open TEST\\.DOCX"}},
      {"2", {SDL_SCANCODE_2}, row2},
      {"3", {SDL_SCANCODE_3}, {"open " + q(t.dream_song), "chime"}},
      {"Z", {SDL_SCANCODE_Z}, {"chime", "log sleep", "pause 1", "suspend"}},
      {"A",
       {SDL_SCANCODE_A},
       {"chime", "say temp\\.mp3 切到A I", "open AI", "open " + q(t.ai_chat)}},
      {"B",
       {SDL_SCANCODE_B},
       join({{"chime", "pause 0\\.3", "log Say \\.\\.\\.", "log 幾點", "say temp1\\.mp3 幾點",
              "log " + kTime, "say temp\\.mp3 " + kTime},
             paste})},
      {"B, nothing heard: no copy, no paste",
       {SDL_SCANCODE_B},
       {"chime", "pause 0\\.3", "log Say \\.\\.\\.", "log x"},
       std::nullopt},
      {"C: chime, then the receiver", {SDL_SCANCODE_C}, row_c},
      {"F1",
       {SDL_SCANCODE_F1},
       join({{"chime"},
             system_info,
             {"log F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~", "open meru\\.TXT"}})},
      {"S", {SDL_SCANCODE_S}, {"say temp\\.mp3 P S 2 拍片介紹", "open " + q(t.filming_short)}},
      {"F", {SDL_SCANCODE_F}, {"chime", "say temp\\.mp3 THE ROCK 影片", "open " + q(t.rock_video)}},
      {"7", {SDL_SCANCODE_7}, {"open D:\\\\115\\\\226\\\\拍片M3\\.docx", "chime"}},
      {"4", {SDL_SCANCODE_4}, {"log mute\\.\\.\\.\\.", "pause 0\\.5", "key volumemute"}},
      {"5", {SDL_SCANCODE_5}, {"log vol_up\\.\\.\\.", "pause 0\\.5", "key volumeup"}},
      {"6", {SDL_SCANCODE_6}, {"log vol_down\\.\\.\\.", "pause 0\\.5", "key volumedown"}},
      {"D", {SDL_SCANCODE_D}, {"log key d test\\.\\.\\."}},
      {"T",
       {SDL_SCANCODE_T},
       {"log " + kTime, "say temp\\.mp3 " + kTime, "log " + kDate, "say temp\\.mp3 " + kDate}},
      {"M: the report runs before the sentence",
       {SDL_SCANCODE_M},
       {"drive_space C:", "log C 碟總容量: 500\\.00 GB", "log C 碟剩餘空間: 120\\.00 GB",
        "log 已使用空間: 380\\.00 GB", "say temp\\.mp3 C碟剩餘空間: 120\\.00 G B"}},
      {"Q",
       {SDL_SCANCODE_Q},
       {"log YouTube Shorts 觀看次數查詢工具", "log ", "log " + view_error,
        "open https://example\\.invalid/no-video", "say temp\\.mp3 " + view_error}},
      {"R", {SDL_SCANCODE_R}, {"open " + q(t.radio)}},
      {"W", {SDL_SCANCODE_W}, {"open TEST\\.docx"}},
      {"X",
       {SDL_SCANCODE_X},
       {"log inst\\.\\.\\.\\.ORLO to EXE", "open set37R\\.BAT",
        "log inst\\.\\.\\.\\.done check \\[dist\\]"}},
      {"H", {SDL_SCANCODE_H}, system_info},
      {"/",
       {SDL_SCANCODE_SLASH},
       {"log Design mode\\.\\.", "say temp\\.mp3 設計提醒模式",
        "log F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~",
        "say temp\\.mp3 說出:鍵盤修改 、遙控修改 、聲控修改"}},
      {"P", {SDL_SCANCODE_P}, row24},
      {"V: the handle spelled by code point",
       {SDL_SCANCODE_V},
       {"say temp\\.mp3 錄不到聲音 用GOOGLE瀏覽器測試聲控 當windows設定參考 反覆測試",
        "say temp\\.mp3 不能生成E X E 檔 檢查 B A T 檔案 反覆測試",
        "say temp\\.mp3 線上諮詢 LINE m e r u - 援 7"}},
      {"Space",
       {SDL_SCANCODE_SPACE},
       join({{"log 正在調整環境噪音\\.\\.\\.", "tone 1000 500",
              "log 請開始說話，將錄製 10 秒\\.\\.\\.", "log 辨識結果：幾點", "say temp\\.mp3 幾點",
              "clipboard_set 幾點", "log 已複製到剪貼簿: 幾點", "pause 0\\.5", "clipboard_get",
              "hotkey ctrl\\+v", "log " + kTime, "say temp\\.mp3 " + kTime}})},
      {"F8", {SDL_SCANCODE_F8}, {"log 新 Dir TEST", "say temp\\.mp3 D i r--Tarncode語音學習體驗"}},
      {"2 and P held: row 2 first", {SDL_SCANCODE_P, SDL_SCANCODE_2}, join({row2, row24})},
      {"C and D held: C's row, then D's",
       {SDL_SCANCODE_D, SDL_SCANCODE_C},
       join({row_c, {"log key d test\\.\\.\\."}})},
      {"D held, T pressed",
       {SDL_SCANCODE_D, SDL_SCANCODE_T},
       {"log key d test\\.\\.\\.", "log " + kTime, "say temp\\.mp3 " + kTime, "log " + kDate,
        "say temp\\.mp3 " + kDate}},
      {"Shift with a letter: the letter's row",
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_D},
       {"log key d test\\.\\.\\."}},
      {"keypad digits are not the main row's", {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2}, {}},
      {"keys without a command", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_E}, {}},
  };
  for (const Case& c : cases) {
    // Everything a row may have changed, such as the clipboard or the last report, starts afresh,
    // so no case depends on the one before it.
    st = AppState{};
    fake = FakeDesktop{};
    // Total, used and free bytes. A shift by 30 multiplies by 1024³, so 120ull << 30 must be
    // reported as 120.00 GB; the suffix keeps the shift in 64 bits, where an int would overflow.
    fake.drive = {500ull << 30, 380ull << 30, 120ull << 30};
    // Differs from the recognised phrase, so text left over from before cannot pass for the copy
    // made by B or Space.
    fake.clipboard = "earlier";
    st.free_space_gib = 7;  // an older report: M must speak the new one
    // Mixes ASCII with a character of three UTF-8 bytes: the V row has to speak it as "m e r u - 援
    // 7", and spacing it out byte by byte would break the 援.
    st.settings.line_id = "meru-援7";
    // An address without a video ID, so Q stops at its error message and its trace needs no view
    // count.
    st.settings.targets.view_count_video = "https://example.invalid/no-video";
    expect_trace(c.name, run(c.held, c.heard), c.trace);
  }
}

// Looks for one mark per row in order instead of comparing the whole trace, which the single-key
// cases already do. C has two marks, hence 28 marks for 27 keys.
TEST_F(KeyTable, EveryRowOnceWithAllCommandKeysHeld) {
  // Every row is tested, not only the first that matches: holding all 27
  // command keys runs their 27 rows. Counted by their first console line or call.
  st.settings.targets.view_count_video = "https://example.invalid/no-video";
  fake.drive = {1ull << 30, 0, 1ull << 30};
  // Listed by kind of key and not in table order; the order of the marks comes from the table
  // alone.
  std::vector<SDL_Scancode> all = {
      SDL_SCANCODE_1,     SDL_SCANCODE_2,    SDL_SCANCODE_3, SDL_SCANCODE_4,  SDL_SCANCODE_5,
      SDL_SCANCODE_6,     SDL_SCANCODE_7,    SDL_SCANCODE_A, SDL_SCANCODE_B,  SDL_SCANCODE_C,
      SDL_SCANCODE_D,     SDL_SCANCODE_F,    SDL_SCANCODE_H, SDL_SCANCODE_M,  SDL_SCANCODE_P,
      SDL_SCANCODE_Q,     SDL_SCANCODE_R,    SDL_SCANCODE_S, SDL_SCANCODE_T,  SDL_SCANCODE_V,
      SDL_SCANCODE_W,     SDL_SCANCODE_X,    SDL_SCANCODE_Z, SDL_SCANCODE_F1, SDL_SCANCODE_F8,
      SDL_SCANCODE_SLASH, SDL_SCANCODE_SPACE};
  const std::vector<std::string> got = run(all);
  // The first event of each row, in table order (regular expressions).
  const WebTargets t = Settings().targets;
  // Written as plain text and quoted in the loop, kTime excepted. Where a row opens with an event
  // that others share, a later and more telling one stands for it, as "log sleep" does for Z. The
  // chime marked for C is the first after B's "log Say ...", so B's own chime, which comes
  // earlier, cannot be taken for it.
  const std::vector<std::string> marks = {
      "open TEST.DOCX",                                                             // 1
      "log test ppt",                                                               // 2
      "open " + t.dream_song,                                                       // 3
      "log sleep",                                                                  // Z
      "say temp.mp3 切到A I",                                                       // A
      "log Say ...",                                                                // B
      "chime",                                                                      // C
      "say temp.mp3 偵測連線",                                                      // C
      "log MERUS 系統資訊:",                                                        // F1
      "say temp.mp3 P S 2 拍片介紹",                                                // S
      "say temp.mp3 THE ROCK 影片",                                                 // F
      "open D:\\115\\226\\拍片M3.docx",                                             // 7
      "log mute....",                                                               // 4
      "log vol_up...",                                                              // 5
      "log vol_down...",                                                            // 6
      "log key d test...",                                                          // D
      "log " + kTime,                                                               // T
      "drive_space C:",                                                             // M
      "log YouTube Shorts 觀看次數查詢工具",                                        // Q
      "open " + t.radio,                                                            // R
      "open TEST.docx",                                                             // W
      "log inst....ORLO to EXE",                                                    // X
      "log MERUS 系統資訊:",                                                        // H
      "log Design mode..",                                                          // /
      "log test ppt",                                                               // P
      "say temp.mp3 錄不到聲音 用GOOGLE瀏覽器測試聲控 當windows設定參考 反覆測試",  // V
      "log 正在調整環境噪音...",                                                    // Space
      "log 新 Dir TEST",                                                            // F8
  };
  // Index of the first event not yet used. Each search starts there, so a mark can only match
  // after the one before it: a match at index 4 makes the next search begin at 5.
  std::size_t at = 0;
  for (const std::string& m : marks) {
    // kTime is already a pattern and quoting it would make it match only its own text; the other
    // marks hold dots and backslashes that must be taken literally.
    const std::regex want(m == "log " + kTime ? m : q(m));
    auto it = std::find_if(got.begin() + static_cast<long>(at), got.end(),
                           [&](const std::string& e) { return std::regex_match(e, want); });
    // Has to end the test here: going on from got.end() would put `at` beyond the end, and the
    // next search would start outside the vector.
    ASSERT_NE(it, got.end()) << "\"" << m << "\" missing or out of order in "
                             << testing::PrintToString(got);
    at = static_cast<std::size_t>(it - got.begin()) + 1;
  }
  // The ordered search skips events between marks, so a row that ran twice would go unnoticed
  // there. These counts catch it for the two lines that two rows share: 2 and P, F1 and H.
  EXPECT_EQ(std::count(got.begin(), got.end(), "log test ppt"), 2);
  EXPECT_EQ(std::count(got.begin(), got.end(), "log MERUS 系統資訊:"), 2);  // F1 and H
}

// The counterpart of row_c: with an open receiver the last line changes to "linking..." and the
// probe really leaves through the port.
TEST_F(KeyTable, CWithTheLinkUpSendsTheProbe) {
  PtyPair receiver;
  st.receiver = std::make_shared<Receiver>(receiver.slave_path);
  ASSERT_TRUE(st.receiver->open());
  expect_trace("C, link up", run({SDL_SCANCODE_C}),
               {"chime", "say temp\\.mp3 偵測連線", "log linking\\.\\.\\."});
  // Read from the other end of the pseudo-terminal, so it proves that the bytes were sent and not
  // only that the line was logged.
  EXPECT_EQ(receiver.receive(3, std::chrono::seconds(10)), "ver");
  // st belongs to the fixture and outlives the local PtyPair, so the port is given up while its
  // terminal still exists.
  st.receiver.reset();
}

}  // namespace
