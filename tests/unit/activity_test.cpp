// What the subsystems report to the status area (core/activity.h), in order
// with what they do: the captures over a scripted microphone, speech output
// through the recording fake, the link set-up on real files and a real
// pseudo-terminal, and the three dispatchers on the built-in tables.
#include "core/activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "commands/link.h"
#include "commands/phrase_runner.h"
#include "commands/tables.h"
#include "commands/voice.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "remote/receiver.h"
#include "speech/capture.h"
#include "speech/speech.h"
#include "support/receiver.h"
#include "support/voice_fakes.h"

namespace {

using K = Activity::Kind;

// The voice rig, with the reports merged into the fake desktop's calls as
// "> KIND text": one trace shows what was reported before, during and after each step.
// The reports of every chunk stay out of it: the levels go to `levels`,
// the seconds left (rounded up) to `seconds`, and a run of them shows as
// one "> speak now".
struct Recorder : VoiceRig {
  std::vector<double> levels;
  std::vector<int> seconds;

  // The hook holds this object's address, so a Recorder must stay where it was built: a copy would
  // carry a hook that still writes into the first one. A test that sets on_activity again loses
  // the trace.
  Recorder() {
    st.on_activity = [this](const Activity& a) { note(a); };
  }

  void note(const Activity& a) {
    // Indexed by the numeric value of Activity::Kind, so the strings must stand in the order of
    // the enum. A kind inserted in the middle needs its name at the same place, or the later kinds
    // print under wrong names; a kind past the last name would read beyond the array.
    static const char* const names[] = {
        "calibrating",      "speak now",     "listen free",      "level",
        "recognising",      "heard",         "heard asleep",     "no speech",
        "unintelligible",   "service error", "microphone error", "speaking",
        "spoken",           "no sound",      "sound back",       "receiver up",
        "receiver down",    "command",       "command failed",   "button matched",
        "button unmatched", "file problems", "asleep",           "awake",
        "listening off",    "voice ready",   "voice unset"};
    std::vector<std::string>& trace = desk.calls;
    // Levels leave before the trace is touched, so they never split a run of "speak now" reports.
    if (a.kind == K::InputLevel) {
      levels.push_back(a.level);
      return;
    }
    if (a.kind == K::SpeakNow) {
      // Rounded up, so 7.5 s left counts as 8. The 1e-9 absorbs floating-point error:
      // 10.0000000001 stays 10 instead of becoming 11.
      const int left = static_cast<int>(std::ceil(a.seconds_left - 1e-9));
      seconds.push_back(left);
      // rfind with position 0 tests for a prefix only. Just the last entry is looked at, so a
      // desktop call between two reports starts a new "> speak now" entry, and the order stays
      // visible.
      if (trace.empty() || trace.back().rfind("> speak now", 0) != 0)
        trace.push_back("> speak now");
      return;
    }
    std::string line = std::string("> ") + names[static_cast<int>(a.kind)];
    // A report without text gets no trailing space, which the exact comparisons rely on, as in ">
    // button matched".
    if (!a.text.empty()) line += " " + a.text;
    trace.push_back(line);
  }
};

struct CaptureCase {
  const char* name;
  bool timed;
  Pcm16 audio;
  bool fail_open;
  Recognition answer;
  std::vector<std::string> trace;
};

TEST(ActivityReports, TheCapturesReportEachPhaseAsItHappens) {
  const Pcm16 phrase = speech_after(2, 1);
  // Each trace is complete and in order, so an extra report or desktop call fails the case as
  // surely as a missing one. The answers "unused" belong to captures that end before recognition:
  // their traces hold no "> recognising". With no microphone even calibration and the tone are
  // absent, because the open fails first.
  const std::vector<CaptureCase> cases = {
      {"timed, recognised",
       true,
       phrase,
       false,
       recognition(Recognition::Text, "幾點"),
       {"> calibrating", "tone 1000 500", "> speak now", "> recognising", "> heard 幾點",
        "> speaking 幾點", "say temp.mp3 幾點", "> spoken", "clipboard_set 幾點", "pause 0.5",
        "clipboard_get", "hotkey ctrl+v"}},
      {"timed, service error",
       true,
       phrase,
       false,
       recognition(Recognition::Failed, "HTTP status 500"),
       {"> calibrating", "tone 1000 500", "> speak now", "> recognising",
        "> service error HTTP status 500"}},
      {"timed, silence",
       true,
       {},
       false,
       recognition(Recognition::Text, "unused"),
       {"> calibrating", "tone 1000 500", "> speak now", "> no speech"}},
      {"timed, no microphone",
       true,
       {},
       true,
       recognition(Recognition::Text, "unused"),
       {"> microphone error microphone: no device"}},
      {"free, unintelligible",
       false,
       phrase,
       false,
       recognition(Recognition::Unintelligible, ""),
       {"> listen free", "> recognising", "> unintelligible"}},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so calls, seconds and the scripted audio never carry over.
    Recorder rec;
    rec.mic.audio = c.audio;
    rec.mic.fail_open = c.fail_open;
    rec.answer = c.answer;
    {
      ConsoleCapture console;
      if (c.timed)
        timed_capture_command(rec.st, 10);
      else
        free_listen_command(rec.st);
    }
    EXPECT_EQ(rec.desk.calls, c.trace);
    if (!c.timed) {
      EXPECT_TRUE(rec.seconds.empty()) << "the free listen has no time limit";
    }
  }
}

// Checks the values that the trace leaves out: the seconds must fall during the wait and jump up
// once when the phrase begins, and the level must be that of the samples played.
TEST(ActivityReports, TheTimedCaptureCountsDownAndTheLevelFollowsTheSound) {
  Recorder rec;
  rec.mic.audio = speech_after(3, 1);
  rec.answer = recognition(Recognition::Text, "幾點");
  {
    ConsoleCapture console;
    timed_capture_command(rec.st, 10);
  }
  // 10 s to begin, counted down through the 3 s of quiet; once speech
  // begins, the 10 s bound on the phrase.
  ASSERT_GE(rec.seconds.size(), 10u);
  EXPECT_EQ(rec.seconds.front(), 10);
  // During one countdown the numbers repeat or fall, so the first pair that rises marks the change
  // from the wait to the phrase. adjacent_find returns the first of the two: *turn is the last
  // second of the wait and *(turn + 1) the first of the phrase.
  const auto turn = std::adjacent_find(rec.seconds.begin(), rec.seconds.end(),
                                       [](int a, int b) { return b > a; });
  // Must stop the test here, since the lines below dereference turn and its successor.
  ASSERT_NE(turn, rec.seconds.end()) << "the phrase's own bound takes over";
  // The microphone plays its audio from the open: calibration heard the
  // first 0.5 s of the quiet, listening the other 2.5 s.
  EXPECT_EQ(*turn, 8) << "2.5 seconds of the wait were used";
  EXPECT_EQ(*(turn + 1), 10);
  // Calibration and quiet are silent; the square wave is at 5000 / 32768.
  ASSERT_GE(rec.levels.size(), 2u);
  EXPECT_EQ(rec.levels.front(), 0);
  // 5000 / 32768 is about 0.1526, so the level is the sample's share of 16-bit full scale.
  EXPECT_NEAR(*std::max_element(rec.levels.begin(), rec.levels.end()), 5000.0 / 32768, 1e-3);
}

TEST(ActivityReports, TheReceiverIsReportedLinkedOrWhyNot) {
  {
    SCOPED_TRACE("no com.txt, no COM7");
    // The fresh working directory holds no com.txt, so the set-up falls back to COM7, which does
    // not exist there either. Both reasons arrive in one report, joined by the full-width
    // semicolon.
    TempWorkDir dir;
    Recorder rec;
    ConsoleCapture console;
    link_setup(rec.st);
    console.lines();
    EXPECT_EQ(rec.desk.calls,
              std::vector<std::string>{"> receiver down com.TXT not found；could not open port "
                                       "COM7: No such file or directory"});
  }
  {
    SCOPED_TRACE("a port that opens, then hangs up");
    // Declared before the Recorder and so destroyed after it: the pseudo-terminal outlasts the
    // state that opened its slave side.
    PtyPair pty;
    TempWorkDir dir;
    write_file("com.txt", pty.slave_path + "\n");
    Recorder rec;
    ConsoleCapture console;
    link_setup(rec.st);
    // The hang-up is handed in as an event instead of being provoked on the terminal, so the test
    // waits for no reader and its text is fixed. The report puts "斷線：" before the event's text.
    show_link_event(rec.st, {ReceiverEvent::Kind::down, "hang-up on " + pty.slave_path});
    console.lines();
    EXPECT_EQ(rec.desk.calls,
              (std::vector<std::string>{"> receiver up " + pty.slave_path,
                                        "> receiver down 斷線：hang-up on " + pty.slave_path}));
  }
}

TEST(ActivityReports, EachDispatcherReportsWhatRunsAndWhyBeforeItRuns) {
  Recorder rec;
  AppState& st = rec.st;
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);  // the keymap comes with the video subsystem
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // One entry per scancode, nonzero while the key is held, the layout SDL_GetKeyboardState uses.
  Uint8 keys[SDL_NUM_SCANCODES] = {};
  keys[SDL_SCANCODE_T] = 1;
  ConsoleCapture console;
  run_key_commands(st, keys);
  // Released, so that the later key run sees only the 1 key held.
  keys[SDL_SCANCODE_T] = 0;
  run_phrase_commands(st, std::string("幾點"));
  run_button_commands(st, "G00");
  // Where the failing command's entries will begin; the last check cuts the trace here.
  const std::size_t before_failure = rec.desk.calls.size();
  // Set only now, so the three runs above work and just the "open" step of key 1 fails.
  rec.desk.failing = {"open"};
  keys[SDL_SCANCODE_1] = 1;
  run_key_commands(st, keys);
  // The last of these lines is the failure's, and the report must carry the same text, so the
  // expectations use logged.back() instead of spelling it out.
  const std::vector<std::string> logged = console.lines();
  SDL_Quit();
  const std::vector<std::string> trace = rec.desk.calls;
  // Keeps commands and their failures, since "> command failed" has the same prefix, and drops the
  // steps between them as well as the "> button matched" of G00. A key with two actions, such as
  // T, still gives one report that names both.
  auto commands = [](const std::vector<std::string>& v) {
    std::vector<std::string> out;
    for (const std::string& l : v)
      if (l.rfind("> command", 0) == 0) out.push_back(l);
    return out;
  };
  EXPECT_EQ(commands(trace), (std::vector<std::string>{
                                 "> command 按鍵 T：報時、報日期",
                                 "> command 語音「幾點」：報時",
                                 "> command 遙控 G00：報時",
                                 "> command 按鍵 1：開啟",
                                 "> command failed " + logged.back(),
                             }));
  // Each report comes before the row's first step.
  EXPECT_EQ(trace.front(), "> command 按鍵 T：報時、報日期");
  // A failing step: its one line follows the command it belongs to.
  EXPECT_EQ(std::vector<std::string>(trace.begin() + before_failure, trace.end()),
            (std::vector<std::string>{"> command 按鍵 1：開啟", "open TEST.DOCX",
                                      "> command failed " + logged.back()}));
}

TEST(ActivityReports, AChunkThatMatchesNoButtonIsReportedWithItsToken) {
  Recorder rec;
  rec.st.commands = std::make_shared<const CommandTables>(built_in_commands());
  ConsoleCapture console;
  // The second chunk ends in the control byte 0x02, which must reach the report as the four
  // visible characters \x02. The third matches, to show that a miss does not disturb the next
  // chunk.
  for (const char* chunk : {"G99", "LED\x02", "G00"}) run_button_commands(rec.st, chunk);
  console.lines();
  const std::vector<std::string>& trace = rec.desk.calls;
  // Guards begin() + 4 below. Only four entries are compared because the steps of the command
  // follow them.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 4),
            (std::vector<std::string>{"> button unmatched G99", "> button unmatched LED\\x02",
                                      "> button matched", "> command 遙控 G00：報時"}));
}

TEST(FileProblems, TheWindowNamesTheFileTheCountAndTheFirstProblemsLine) {
  // The first problem starts with "file:line:column: " or just "file: ". The name moves to the
  // front, the line becomes "第 3 行" and the column is dropped: "commands.toml:3:10:" with a count
  // of 3 gives "commands.toml：3 個問題，第 3 行：". Without a position the line part is left out, and a
  // count of 0 gives an empty text.
  const struct {
    const char* file;
    std::size_t count;
    const char* first;
    const char* shown;
  } cases[] = {
      {"commands.toml", 3, "commands.toml:3:10: unknown verb \"opne\"; the row is skipped",
       "commands.toml：3 個問題，第 3 行：不認得的動作「opne」，這一列略過"},
      {"meru.toml", 1, "meru.toml: Permission denied; using the built-in settings",
       "meru.toml：1 個問題：沒有權限，改用內建的設定"},
      {"meru.toml", 4000, "meru.toml:12:1: unknown setting a.b is ignored",
       "meru.toml：4000 個問題，第 12 行：不認得的設定「a.b」，不予理會"},
      {"commands.toml", 1, "commands.toml: Is a directory; the commands in force are kept",
       "commands.toml：1 個問題：這是資料夾，保留目前的指令"},
      {"commands.toml", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(file_problems_text(c.file, c.count, c.first), c.shown);
  }
}

TEST(ActivityReports, AViewCountThatFailsIsTheCommandsError) {
  Recorder rec;
  AppState& st = rec.st;
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  st.settings.targets.view_count_video = "not a watch page";  // fails before any request
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  Uint8 keys[SDL_NUM_SCANCODES] = {};
  keys[SDL_SCANCODE_Q] = 1;
  {
    ConsoleCapture console;
    run_key_commands(st, keys);
  }
  SDL_Quit();
  ASSERT_GE(rec.desk.calls.size(), 2u);
  EXPECT_EQ(rec.desk.calls[0], "> command 按鍵 Q：觀看次數");
  // Directly after the command, so the failure counts as that command's own and no desktop step
  // ran in between.
  EXPECT_EQ(rec.desk.calls[1], "> command failed 錯誤：無法從網址中提取影片ID");
}

TEST(ActivityReports, WithNoServiceACaptureAnswersAtOnceAndAServiceBackListensAgain) {
  Recorder rec;
  AppState& st = rec.st;
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  // The hook below reads this string by reference, so changing it changes the answer without a new
  // hook. It is destroyed before rec, so nothing may call the hook once the test body ends.
  std::string todo = "執行 meru --get-model base";
  st.voice_label = "本機 base";
  st.voice_missing = [&todo] { return todo; };
  rec.mic.audio = speech_after(1, 1);
  rec.answer = recognition(Recognition::Text, "你好");
  ConsoleCapture console;
  run_button_commands(st, "G08");
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"語音未設定：請執行 meru --get-model base"}));
  // The same lack is told in two forms: "voice unset" carries the bare instruction, while the
  // failure and the spoken sentence carry the whole logged line.
  EXPECT_EQ(rec.desk.calls,
            (std::vector<std::string>{"> button matched", "> command 遙控 G08：限時聆聽",
                                      "> voice unset 執行 meru --get-model base",
                                      "> command failed 語音未設定：請執行 meru --get-model base",
                                      "> speaking 語音未設定：請執行 meru --get-model base",
                                      "say temp.mp3 語音未設定：請執行 meru --get-model base",
                                      "> spoken"}));
  EXPECT_TRUE(rec.mic.events.empty()) << "the microphone was opened";
  // The recogniser was not asked either; the count of 1 at the end therefore belongs to the second
  // run alone.
  EXPECT_TRUE(rec.heard.empty());
  // The model came meanwhile: the window names it, and the capture listens.
  todo.clear();
  // Emptied so that the indexes count from the second run: 0 is the matched button, 1 the command,
  // 2 the voice report and 3 the start of the capture.
  rec.desk.calls.clear();
  run_button_commands(st, "G08");
  console.lines();
  ASSERT_GE(rec.desk.calls.size(), 4u);
  EXPECT_EQ(rec.desk.calls[2], "> voice ready 本機 base");
  EXPECT_EQ(rec.desk.calls[3], "> calibrating");
  EXPECT_EQ(rec.heard.size(), 1u);
}

// "> spoken" has to come after the playback call, not merely after the request. The two functions
// use different files, temp.mp3 and temp1.mp3.
TEST(ActivityReports, SpeechIsReportedAroundItsPlayback) {
  Recorder rec;
  AppState& st = rec.st;
  say(st, "LED");
  say_echo(st, "幾點");
  EXPECT_EQ(rec.desk.calls,
            (std::vector<std::string>{"> speaking LED", "say temp.mp3 LED", "> spoken",
                                      "> speaking 幾點", "say temp1.mp3 幾點", "> spoken"}));
}

}  // namespace
