// The token stage on a real pseudo-terminal: what a chunk from the receiver
// is logged as, which rows it runs, and what stays unread.
#include <SDL.h>

#include <vector>

#include <gtest/gtest.h>

#include "commands/desktop_steps.h"
#include "commands/dispatch.h"
#include "commands/link.h"
#include "commands/tables.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "remote/receiver.h"
#include "remote/tokens.h"
#include "support/receiver.h"
#include "support/trace.h"
#include "support/voice_fakes.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

TEST(ByteLiteral, FollowsTheByteStringRules) {
  const struct {
    std::string bytes;
    std::string literal;
  } cases[] = {
      {"G01", "b'G01'"},
      {"", "b''"},
      {"LED\x01", "b'LED\\x01'"},
      {"it's", "b\"it's\""},            // a single quote alone: double quotes
      {"say \"hi\"", "b'say \"hi\"'"},  // a double quote alone: single quotes
      {"'\"", "b'\\'\"'"},              // both: single quotes, the single escaped
      {"a\\b", "b'a\\\\b'"},            // backslash doubled
      {"\t\n\r", "b'\\t\\n\\r'"},
      {"G01\r\n", "b'G01\\r\\n'"},
      {"\0"s, "b'\\x00'"},
      {"\x1b\x1f", "b'\\x1b\\x1f'"},
      {"\x7f", "b'\\x7f'"},
      {"\x80\xff", "b'\\x80\\xff'"},
      {"\xAB", "b'\\xab'"},  // lower-case hex
      {" ~", "b' ~'"},       // 0x20 and 0x7E as themselves
  };
  for (const auto& c : cases) {
    EXPECT_EQ(byte_literal(c.bytes), c.literal) << c.literal;
    // The window's label: what stands between the quotes.
    EXPECT_EQ(byte_literal_body(c.bytes), c.literal.substr(2, c.literal.size() - 3)) << c.literal;
  }
}

TEST(ButtonCommands, OnlyTheWholeChunkMatches) {
  const CommandsLoad load = merge_commands(CommandTables{}, R"(
[[button]]
token = "G03"
steps = ["log G03"]
[[button]]
token = "LED\u0001"
steps = ["log LED1"]
)",
                                           "test.toml");
  ASSERT_TRUE(load.problems.empty()) << testing::PrintToString(load.problems);
  AppState st;
  st.commands = std::make_shared<const CommandTables>(load.tables);
  auto run = [&](std::string_view chunk) {
    ConsoleCapture console;
    run_button_commands(st, chunk);
    return console.lines();
  };
  EXPECT_EQ(run("G03"), Lines{"G03"});
  EXPECT_EQ(run("LED\x01"), Lines{"LED1"});
  for (std::string chunk : {"G0"s, "G03G04"s, "G01\r\n"s, "g03"s, "1G03"s, "LED\x02"s, "\0G03"s})
    EXPECT_TRUE(run(chunk).empty()) << byte_literal(chunk);
}

// A state whose link is up on a pseudo-terminal, on the voice rig: the
// recording desktop (which records each chime among its calls), the
// scripted microphone and a recogniser.
class TokenStage : public testing::Test, protected VoiceRig {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.slave_path.empty());
    st.commands = std::make_shared<const CommandTables>(built_in_commands());
    st.settings.recognition_match = PhraseMatch::Exact;  // the built-in rows match whole texts
    // The voice button's capture hears half a second of speech after a
    // second of quiet; the service hears it as "大聲" unless a test says.
    mic.audio = speech_after(1, 0.5);
    answer = recognition(Recognition::Text, "大聲");
    write_file("com.txt", pty.slave_path + "\n");
    {
      ConsoleCapture quiet;
      link_setup(st);
    }
    ASSERT_TRUE(link_up(st));
  }
  void TearDown() override { link_close(st); }

  // Sends `bytes` from the receiver, waits until they are all at the port,
  // runs one pass of the token stage; returns what it logged.
  Lines pass(std::string_view bytes, std::size_t waiting_after_send) {
    send(bytes, waiting_after_send);
    return pass_only();
  }
  Lines pass_only() {
    ConsoleCapture console;
    run_token_stage(st);
    return console.lines();
  }
  // The same pass seen as one command trace: its console lines, chimes and
  // desktop and speech calls, in order.
  Lines traced_pass(std::string_view bytes) {
    send(bytes, bytes.size());
    desk.install(st);  // each trace taps operations of its own
    Trace trace;
    trace.start(desk, st);
    run_token_stage(st);
    trace.stop();
    desk.install(st);  // and leaves none behind
    return trace.events;
  }
  void send(std::string_view bytes, std::size_t waiting_after_send) {
    pty.send(bytes);
    EXPECT_TRUE(wait_waiting(*st.receiver->serial(), waiting_after_send));
  }
  std::size_t waiting() {
    std::size_t n = 0;
    EXPECT_TRUE(serial_waiting(*st.receiver->serial(), n));
    return n;
  }

  TempWorkDir dir;
  PtyPair pty;
};

// Every row of the table, through the real port: the chunk's literal, then
// the row's console lines, chimes and desktop and speech calls in order.
TEST_F(TokenStage, EveryTokenRunsItsRow) {
  const std::string time = "(上午|中午|下午|晚上)\\d+點\\d\\d分";
  const std::string date = "\\d{4}年\\d+月\\d+日，星期(一|二|三|四|五|六|日)";
  struct Row {
    std::string token;
    Lines trace;  // after the chunk's literal (regular expressions)
  };
  // Standby is the desktop's own sequence; the row adds its "stby" line.
  Lines g09 = {"log stby"};
  {
    FakeDesktop stby_fake;
    AppState stby_st;
    stby_fake.install(stby_st);
    Trace trace;
    trace.start(stby_fake, stby_st);
    standby(stby_st);
    trace.stop();
    for (const std::string& e : trace.events) g09.push_back(q(e));
  }

  const Row rows[] = {
      {"KRQ", {"log Detect KRQ ZE-MOD!"}},
      {"G01", {"chime", "open TEST\\.PPTX", "pause 2", "key F5", "pause 1"}},
      {"G03", {"chime", "key space", "pause 1"}},
      {"G02", {"chime", "key backspace", "pause 1"}},
      {"LED", {"chime", "pause 1", "chime", "say temp\\.mp3 LED"}},
      {"LED\x01", {"chime", "pause 1", "chime", "say temp\\.mp3 LED"}},
      {"G00", {"log " + time, "say temp\\.mp3 " + time}},
      {"G07", {"log " + date, "say temp\\.mp3 " + date}},
      {"G09", g09},
      // The timed capture pastes what it heard, then the phrase table acts.
      {"G08",
       {"log 正在調整環境噪音\\.\\.\\.", "tone 1000 500", "log 請開始說話，將錄製 10 秒\\.\\.\\.",
        "log 辨識結果：大聲", "say temp\\.mp3 大聲", "clipboard_set 大聲",
        "log 已複製到剪貼簿: 大聲", "pause 0\\.5", "clipboard_get", "hotkey ctrl\\+v", "log VOL\\+",
        "key volumeup"}},
      {"V00", {"say temp\\.mp3 Tarn code設計體驗", "log Tarncode設計體驗"}},
      {"G10", {"log POWER", "say temp\\.mp3 Tarn code設計體驗"}},
      {"GK1", {"log K1~~", "say temp\\.mp3 K1"}},
      {"GK2", {"log K2~~", "say temp\\.mp3 K2"}},
      {"G04", {"log mute", "key volumemute"}},
      {"G05", {"log VOL\\+", "key volumeup"}},
      {"G06", {"log VOL-", "key volumedown"}},
  };
  EXPECT_EQ(std::size(rows), built_in_commands().buttons.size())
      << "a row of the table is not tested";
  for (const Row& r : rows) {
    const std::string name = byte_literal(r.token);
    const Lines got = traced_pass(r.token);
    Lines want = {"log " + q(name)};
    want.insert(want.end(), r.trace.begin(), r.trace.end());
    expect_trace(name, got, want);
    // The clock reports: the sentence logged is the one spoken.
    if (r.token == "G00" || r.token == "G07") {
      ASSERT_EQ(got.size(), 3u) << name;
      EXPECT_EQ(got[2], "say temp.mp3 " + got[1].substr(4)) << name;
    }
    EXPECT_EQ(waiting(), 0u) << name;
  }
}

TEST_F(TokenStage, NextSlidePressesSpaceThenHoldsTheLoopOneSecond) {
  Lines log = pass("G03", 3);
  EXPECT_EQ(log, Lines{"b'G03'"});
  EXPECT_EQ(desk.calls, (Lines{"chime", "key space", "pause 1"}));
}

TEST_F(TokenStage, ATokenSplitOverTwoReadsIsDroppedAndItsTailSpoilsTheNext) {
  EXPECT_EQ(pass("G0", 2), Lines{"b'G0'"});
  EXPECT_EQ(pass("1", 1), Lines{}) << "a lone byte is not read";
  EXPECT_EQ(waiting(), 1u);
  EXPECT_EQ(pass_only(), Lines{}) << "nor on the next pass";
  EXPECT_EQ(pass("G03", 4), Lines{"b'1G03'"});
  EXPECT_TRUE(desk.calls.empty());
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(TokenStage, ChunksThatAreNotExactlyOneTokenAreLoggedAndIgnored) {
  for (std::string chunk : {"G03G04"s, "G01\r\n"s, "KRQ\n"s, "\xff\xfe"s, "G08G08"s}) {
    SCOPED_TRACE(byte_literal(chunk));
    EXPECT_EQ(pass(chunk, chunk.size()), Lines{byte_literal(chunk)});
    EXPECT_TRUE(desk.calls.empty());
  }
}

// The voice button hands the phrase table exactly what the capture
// returned: the recognised text, the no-speech marker or nothing.
TEST_F(TokenStage, VoiceButtonActsOnWhatTheTimedCaptureReturns) {
  // A phrase of the table: the capture has already pasted it when the row
  // runs, so "貼上" is pasted twice.
  answer = recognition(Recognition::Text, "貼上");
  Lines log = pass("G08", 3);
  EXPECT_EQ(log.back(), "已複製到剪貼簿: 貼上");
  EXPECT_EQ(desk.calls, (Lines{"tone 1000 500", "say temp.mp3 貼上", "clipboard_set 貼上",
                               "pause 0.5", "clipboard_get", "hotkey ctrl+v", "hotkey ctrl+v"}));
  ASSERT_EQ(heard.size(), 1u);
  // 0.5 s of sound with 0.5 s kept before it and at most ~0.5 s after.
  EXPECT_NEAR(static_cast<double>(heard[0]) / 16000, 1.5, 0.1);
  EXPECT_EQ(mic.events, (Lines{"open", "discard", "close"}));

  // Text that is no phrase: echoed and pasted, nothing more.
  desk.calls.clear();
  answer = recognition(Recognition::Text, "幾點了");
  log = pass("G08", 3);
  EXPECT_EQ(log.back(), "已複製到剪貼簿: 幾點了");
  EXPECT_EQ(desk.calls.back(), "hotkey ctrl+v");

  // Silence: the no-speech marker, which matches no phrase; the service is
  // never asked.
  desk.calls.clear();
  heard.clear();
  mic.audio.clear();
  log = pass("G08", 3);
  EXPECT_EQ(log, (Lines{"b'G08'", "正在調整環境噪音...", "請開始說話，將錄製 10 秒...",
                        "❌ 未检测到语音输入"}));
  EXPECT_EQ(desk.calls, Lines{"tone 1000 500"});
  EXPECT_TRUE(heard.empty());

  // A microphone that cannot be opened: one line, and the loop goes on.
  desk.calls.clear();
  mic.fail_open = true;
  log = pass("G08", 3);
  EXPECT_EQ(
      log, (Lines{"b'G08'", "⚠️ 麦克风或录音出现未知错误: microphone: no device"}));
  EXPECT_TRUE(desk.calls.empty());
  EXPECT_EQ(waiting(), 0u);
  EXPECT_TRUE(link_up(st));
}

TEST_F(TokenStage, ReadsAllWaitingBytesAsOneChunk) {
  pty.send("G");
  ASSERT_TRUE(wait_waiting(*st.receiver->serial(), 1));
  // Bytes that arrive before the read belong to the chunk.
  EXPECT_EQ(pass("05", 3), (Lines{"b'G05'", "VOL+"}));
}

TEST_F(TokenStage, WithTheLinkDownNothingIsRead) {
  // A receiver whose port is not open; the test's own look at the line
  // shows what waits there.
  PtyPair down;
  SerialPort line;
  ASSERT_TRUE(serial_open(down.slave_path, kBaudRate, line));
  st.receiver = std::make_shared<Receiver>(down.slave_path);
  down.send("G03");
  ASSERT_TRUE(wait_waiting(line, 3));
  EXPECT_EQ(pass_only(), Lines{});
  EXPECT_TRUE(desk.calls.empty());
  std::size_t n = 0;
  EXPECT_TRUE(serial_waiting(line, n));
  EXPECT_EQ(n, 3u);
  serial_close(line);
}

TEST_F(TokenStage, ProbeArrivesAsExactlyVer) {
  ConsoleCapture console;
  send_probe(st);
  EXPECT_EQ(console.lines(), Lines{"linking..."});
  EXPECT_EQ(pty.receive(16, std::chrono::milliseconds(1000)), "ver");
}

TEST_F(TokenStage, HangUpTakesTheLinkDownWithOneLine) {
  pty.hang_up();
  Lines log = pass_only();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("✗ 遙控接收器斷線", 0), 0u) << log[0];
  EXPECT_NE(log[0].find(st.receiver->port()), std::string::npos) << "names the port: " << log[0];
  EXPECT_FALSE(link_up(st));
  EXPECT_EQ(st.receiver->serial(), nullptr);
  EXPECT_EQ(pass_only(), Lines{}) << "the link stays down";
  ConsoleCapture console;
  send_probe(st);
  EXPECT_EQ(console.lines(), Lines{}) << "no probe without a link";
}

TEST_F(TokenStage, AProbeIntoAHungUpLineTakesTheLinkDown) {
  pty.hang_up();
  ConsoleCapture console;
  send_probe(st);
  Lines log = console.lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "linking...");
  EXPECT_EQ(log[1].rfind("✗ 遙控接收器斷線", 0), 0u) << log[1];
  EXPECT_FALSE(link_up(st));
}

}  // namespace
