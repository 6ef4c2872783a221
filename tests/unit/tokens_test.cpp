// The token stage on a real pseudo-terminal: what a chunk from the receiver
// is logged as, which rows it runs, and what stays unread.
#include <SDL.h>

#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "commands/tables.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "remote/link.h"
#include "remote/tokens.h"
#include "support/receiver.h"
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
  for (const auto& c : cases) EXPECT_EQ(byte_literal(c.bytes), c.literal) << c.literal;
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

// A state whose link is up on a pseudo-terminal, with the recording desktop
// (which records each chime among its calls).
class TokenStage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.slave_path.empty());
    fake.install(st);
    st.commands = std::make_shared<const CommandTables>(built_in_commands());
    // The voice button's capture hears half a second of speech after a
    // second of quiet; the service hears what was said as `heard_text`.
    mic.audio = speech_after(1, 0.5);
    mic.install(st);
    st.recognize = [this](const Pcm16& audio) {
      recognized.push_back(audio.size());
      return recognition(Recognition::Text, heard_text);
    };
    write_file("com.txt", pty.slave_path + "\n");
    {
      ConsoleCapture quiet;
      link_setup(st);
    }
    ASSERT_TRUE(st.link_up);
  }
  void TearDown() override { link_close(st); }

  // Sends `bytes` from the receiver, waits until they are all at the port,
  // runs one pass of the token stage; returns what it logged.
  Lines pass(std::string_view bytes, std::size_t waiting_after_send) {
    pty.send(bytes);
    EXPECT_TRUE(wait_waiting(*st.ser, waiting_after_send));
    return pass_only();
  }
  Lines pass_only() {
    ConsoleCapture console;
    poll_link(st, run_button_commands);
    return console.lines();
  }
  std::size_t waiting() {
    std::size_t n = 0;
    EXPECT_TRUE(serial_waiting(*st.ser, n));
    return n;
  }

  TempWorkDir dir;
  PtyPair pty;
  FakeDesktop fake;
  ScriptedMic mic;
  std::string heard_text = "大聲";
  std::vector<std::size_t> recognized;  // samples of each recording sent
  AppState st;
};

// Every row of the table, through the real port: its log lines after the
// chunk's own, the desktop and speech calls, and how many chimes sounded.
TEST_F(TokenStage, EveryTokenRunsItsRow) {
  const std::regex time_re("(上午|中午|下午|晚上)\\d+點\\d\\d分");
  const std::regex date_re("\\d{4}年\\d+月\\d+日，星期(一|二|三|四|五|六|日)");
  struct Row {
    std::string token;
    Lines log;    // after the chunk's literal; "TIME"/"DATE": a spoken report
    Lines calls;  // recording desktop
    int chimes;
  };
  // Standby is the desktop's own sequence; the row adds its "stby" line.
  FakeDesktop stby_fake;
  AppState stby_st;
  stby_fake.install(stby_st);
  Lines stby_log;
  {
    ConsoleCapture c;
    standby(stby_st);
    stby_log = c.lines();
  }
  Lines g09_log{"stby"};
  g09_log.insert(g09_log.end(), stby_log.begin(), stby_log.end());

  const Row rows[] = {
      {"KRQ", {"Detect KRQ ZE-MOD!"}, {}, 0},
      {"G01", {}, {"open TEST.PPTX", "pause 2", "key F5", "pause 1"}, 1},
      {"G03", {}, {"key space", "pause 1"}, 1},
      {"G02", {}, {"key backspace", "pause 1"}, 1},
      {"LED", {}, {"pause 1", "say temp.mp3 LED"}, 2},
      {"LED\x01", {}, {"pause 1", "say temp.mp3 LED"}, 2},
      {"G00", {"TIME"}, {"say temp.mp3 TIME"}, 0},
      {"G07", {"DATE"}, {"say temp.mp3 DATE"}, 0},
      {"G09", g09_log, stby_fake.calls, 0},
      // The timed capture pastes what it heard, then the phrase table acts.
      {"G08",
       {"正在調整環境噪音...", "請開始說話，將錄製 10 秒...", "辨識結果：大聲",
        "已複製到剪貼簿: 大聲", "VOL+"},
       {"tone 1000 500", "say temp.mp3 大聲", "clipboard_set 大聲", "pause 0.5", "clipboard_get",
        "hotkey ctrl+v", "key volumeup"},
       0},
      {"V00", {"Tarncode設計體驗"}, {"say temp.mp3 Tarn code設計體驗"}, 0},
      {"G10", {"POWER"}, {"say temp.mp3 Tarn code設計體驗"}, 0},
      {"GK1", {"K1~~"}, {"say temp.mp3 K1"}, 0},
      {"GK2", {"K2~~"}, {"say temp.mp3 K2"}, 0},
      {"G04", {"mute"}, {"key volumemute"}, 0},
      {"G05", {"VOL+"}, {"key volumeup"}, 0},
      {"G06", {"VOL-"}, {"key volumedown"}, 0},
  };
  EXPECT_EQ(std::size(rows), built_in_commands().buttons.size())
      << "a row of the table is not tested";
  for (const Row& r : rows) {
    SCOPED_TRACE(byte_literal(r.token));
    fake.calls.clear();
    Lines log = pass(r.token, r.token.size());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], byte_literal(r.token));
    log.erase(log.begin());
    // The chimes start without waiting: counted apart from the other calls.
    Lines calls;
    int chimes = 0;
    for (const std::string& c : fake.calls) (c == "chime" ? ++chimes : (calls.push_back(c), 0));
    // The reports read the clock: check their shape, and that the logged
    // sentence is the spoken one.
    if (r.log == Lines{"TIME"} || r.log == Lines{"DATE"}) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(std::regex_match(log[0], r.log[0] == "TIME" ? time_re : date_re)) << log[0];
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0], "say temp.mp3 " + log[0]);
    } else {
      EXPECT_EQ(log, r.log);
      EXPECT_EQ(calls, r.calls);
    }
    EXPECT_EQ(chimes, r.chimes);
    EXPECT_EQ(waiting(), 0u);
  }
}

TEST_F(TokenStage, NextSlidePressesSpaceThenHoldsTheLoopOneSecond) {
  Lines log = pass("G03", 3);
  EXPECT_EQ(log, Lines{"b'G03'"});
  EXPECT_EQ(fake.calls, (Lines{"chime", "key space", "pause 1"}));
}

TEST_F(TokenStage, ATokenSplitOverTwoReadsIsDroppedAndItsTailSpoilsTheNext) {
  EXPECT_EQ(pass("G0", 2), Lines{"b'G0'"});
  EXPECT_EQ(pass("1", 1), Lines{}) << "a lone byte is not read";
  EXPECT_EQ(waiting(), 1u);
  EXPECT_EQ(pass_only(), Lines{}) << "nor on the next pass";
  EXPECT_EQ(pass("G03", 4), Lines{"b'1G03'"});
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(TokenStage, ChunksThatAreNotExactlyOneTokenAreLoggedAndIgnored) {
  for (std::string chunk : {"G03G04"s, "G01\r\n"s, "KRQ\n"s, "\xff\xfe"s, "G08G08"s}) {
    SCOPED_TRACE(byte_literal(chunk));
    EXPECT_EQ(pass(chunk, chunk.size()), Lines{byte_literal(chunk)});
    EXPECT_TRUE(fake.calls.empty());
  }
}

// The voice button hands the phrase table exactly what the capture
// returned: the recognised text, the no-speech marker or nothing.
TEST_F(TokenStage, VoiceButtonActsOnWhatTheTimedCaptureReturns) {
  // A phrase of the table: the capture has already pasted it when the row
  // runs, so "貼上" is pasted twice.
  heard_text = "貼上";
  Lines log = pass("G08", 3);
  EXPECT_EQ(log.back(), "已複製到剪貼簿: 貼上");
  EXPECT_EQ(fake.calls, (Lines{"tone 1000 500", "say temp.mp3 貼上", "clipboard_set 貼上",
                               "pause 0.5", "clipboard_get", "hotkey ctrl+v", "hotkey ctrl+v"}));
  ASSERT_EQ(recognized.size(), 1u);
  // 0.5 s of sound with 0.5 s kept before it and at most ~0.5 s after.
  EXPECT_NEAR(static_cast<double>(recognized[0]) / 16000, 1.5, 0.1);
  EXPECT_EQ(mic.events, (Lines{"open", "discard", "close"}));

  // Text that is no phrase: echoed and pasted, nothing more.
  fake.calls.clear();
  heard_text = "幾點了";
  log = pass("G08", 3);
  EXPECT_EQ(log.back(), "已複製到剪貼簿: 幾點了");
  EXPECT_EQ(fake.calls.back(), "hotkey ctrl+v");

  // Silence: the no-speech marker, which matches no phrase; the service is
  // never asked.
  fake.calls.clear();
  recognized.clear();
  mic.audio.clear();
  log = pass("G08", 3);
  EXPECT_EQ(log, (Lines{"b'G08'", "正在調整環境噪音...", "請開始說話，將錄製 10 秒...",
                        "❌ 未检测到语音输入"}));
  EXPECT_EQ(fake.calls, Lines{"tone 1000 500"});
  EXPECT_TRUE(recognized.empty());

  // A microphone that cannot be opened: one line, and the loop goes on.
  fake.calls.clear();
  mic.fail_open = true;
  log = pass("G08", 3);
  EXPECT_EQ(
      log, (Lines{"b'G08'", "⚠️ 麦克风或录音出现未知错误: microphone: no device"}));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(waiting(), 0u);
  EXPECT_TRUE(st.link_up);
}

TEST_F(TokenStage, ReadsAllWaitingBytesAsOneChunk) {
  pty.send("G");
  ASSERT_TRUE(wait_waiting(*st.ser, 1));
  // Bytes that arrive before the read belong to the chunk.
  EXPECT_EQ(pass("05", 3), (Lines{"b'G05'", "VOL+"}));
}

TEST_F(TokenStage, WithTheLinkDownNothingIsRead) {
  st.link_up = false;
  EXPECT_EQ(pass("G03", 3), Lines{});
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(waiting(), 3u);
  st.link_up = true;
  EXPECT_EQ(pass_only(), Lines{"b'G03'"});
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
  EXPECT_NE(log[0].find(st.port_name), std::string::npos) << "names the port: " << log[0];
  EXPECT_FALSE(st.link_up);
  EXPECT_FALSE(st.ser.has_value());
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
  EXPECT_FALSE(st.link_up);
}

}  // namespace
