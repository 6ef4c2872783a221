// The timed capture and the free listen over a scripted microphone, the
// recording fake and a recogniser of the test's own: what each outcome
// logs, speaks, copies, pastes and returns as the commands run them, and
// that the captures themselves only return what was heard.
#include "speech/capture.h"

#include "commands/voice.h"

#include <gtest/gtest.h>

#include "core/state.h"
#include "support/receiver.h"
#include "support/voice_fakes.h"

namespace {

struct Case {
  const char* name;
  Recognition answer;
  std::optional<std::string> result;
  std::vector<std::string> logs_after_prompt;
  std::vector<std::string> calls;  // the fake desktop's, after the tone
};

TEST(TimedCapture, EachRecognitionOutcome) {
  const std::vector<Case> cases = {
      {"text",
       recognition(Recognition::Text, "幾點"),
       "幾點",
       {"辨識結果：幾點", "已複製到剪貼簿: 幾點"},
       {"say temp.mp3 幾點", "clipboard_set 幾點", "pause 0.5", "clipboard_get", "hotkey ctrl+v"}},
      {"unintelligible",
       recognition(Recognition::Unintelligible, ""),
       std::nullopt,
       {"無法辨識語音"},
       {}},
      {"failed",
       recognition(Recognition::Failed, "HTTP status 500"),
       std::nullopt,
       {"Google 服務錯誤：HTTP status 500"},
       {}},
  };
  for (const Case& c : cases) {
    VoiceRig rig;
    rig.mic.audio = speech_after(2, 1);
    rig.answer = c.answer;
    ConsoleCapture console;
    auto r = timed_capture_command(rig.st, 10);
    auto logs = console.lines();
    EXPECT_EQ(r, c.result) << c.name;
    std::vector<std::string> want = {"正在調整環境噪音...", "請開始說話，將錄製 10 秒..."};
    want.insert(want.end(), c.logs_after_prompt.begin(), c.logs_after_prompt.end());
    EXPECT_EQ(logs, want) << c.name;
    std::vector<std::string> calls = {"tone 1000 500"};
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(rig.desk.calls, calls) << c.name;
    // Calibration read 8 chunks, then the tone, then the recorded audio was
    // dropped; the microphone was closed before recognition.
    EXPECT_EQ(rig.mic.events, (std::vector<std::string>{"open", "discard", "close"})) << c.name;
    // 1 s of sound with 0.5 s before it and 0.5 s (plus part of a chunk) after.
    ASSERT_EQ(rig.heard.size(), 1u) << c.name;
    EXPECT_NEAR(static_cast<double>(rig.heard[0]) / 16000, 2.0, 0.1) << c.name;
  }
}

// The tone is the one step of the capture that may fail without ending it.
TEST(TimedCapture, AStartToneThatFailsIsLoggedAndShownAndTheCaptureGoesOn) {
  VoiceRig rig;
  rig.desk.failing = {"tone"};
  rig.mic.audio = speech_after(2, 1);
  rig.answer = recognition(Recognition::Text, "幾點");
  std::vector<std::string> errors;
  rig.st.on_activity = [&errors](const Activity& a) {
    if (a.kind == Activity::Kind::CommandFailed) errors.push_back(a.text);
  };
  ConsoleCapture console;
  EXPECT_EQ(timed_capture_command(rig.st, 10), std::optional<std::string>("幾點"));
  const auto logs = console.lines();
  ASSERT_GE(logs.size(), 3u);
  EXPECT_EQ(logs[1], "tone failed: 1000 500");
  EXPECT_EQ(logs[2], "請開始說話，將錄製 10 秒...");
  EXPECT_EQ(errors, (std::vector<std::string>{"tone failed: 1000 500"}));
}

TEST(TimedCapture, SilenceAndBrokenMicrophonesGiveTheNoSpeechMarker) {
  struct Broken {
    const char* name;
    bool fail_open;
    long fail_after;
    std::vector<std::string> logs;
  };
  const std::vector<Broken> cases = {
      {"silence",
       false,
       -1,
       {"正在調整環境噪音...", "請開始說話，將錄製 10 秒...", "❌ 未检测到语音输入"}},
      {"no device",
       true,
       -1,
       {"⚠️ 麦克风或录音出现未知错误: microphone: no device"}},
      {"lost in calibration",
       false,
       3,
       {"正在調整環境噪音...",
        "⚠️ 麦克风或录音出现未知错误: microphone: device lost"}},
      {"lost while listening",
       false,
       20,
       {"正在調整環境噪音...", "請開始說話，將錄製 10 秒...",
        "⚠️ 麦克风或录音出现未知错误: microphone: device lost"}},
  };
  for (const Broken& c : cases) {
    VoiceRig rig;
    rig.mic.fail_open = c.fail_open;
    rig.mic.fail_after_chunks = c.fail_after;
    rig.answer = recognition(Recognition::Text, "x");
    ConsoleCapture console;
    auto r = timed_capture_command(rig.st, 10);
    EXPECT_EQ(console.lines(), c.logs) << c.name;
    EXPECT_EQ(r, std::optional<std::string>("---無語音")) << c.name;
    EXPECT_TRUE(rig.heard.empty()) << c.name << ": the recogniser was asked";
    for (const std::string& call : rig.desk.calls) EXPECT_NE(call.rfind("say", 0), 0u) << c.name;
    if (!c.fail_open) {
      EXPECT_EQ(rig.mic.events.back(), "close") << c.name;
    }
  }
  // Silence: calibration (8 chunks) and then 10 s of audio, not a chunk more.
  VoiceRig rig;
  {
    ConsoleCapture quiet;
    timed_capture_command(rig.st, 10);
  }
  EXPECT_EQ(rig.mic.chunks, 8 + 156);
}

TEST(FreeListen, EachOutcome) {
  struct FreeCase {
    const char* name;
    Recognition answer;
    std::optional<std::string> result;
    std::vector<std::string> logs;
    std::vector<std::string> calls;
  };
  const std::vector<FreeCase> cases = {
      {"text",
       recognition(Recognition::Text, "大聲"),
       "大聲",
       {"Say ...", "大聲", "已複製到剪貼簿: 大聲"},
       {"say temp1.mp3 大聲", "clipboard_set 大聲", "clipboard_get", "hotkey ctrl+v"}},
      // A blank text says nothing, as every recogniser's does, and the free
      // listen passes over it without a line; whisper's marker for silence
      // is its "x".
      {"empty text", recognition(Recognition::Text, " \u3000 "), std::nullopt, {"Say ..."}, {}},
      {"blank audio",
       recognition(Recognition::Text, "[BLANK_AUDIO]"),
       std::nullopt,
       {"Say ...", "x"},
       {}},
      {"unintelligible",
       recognition(Recognition::Unintelligible, ""),
       std::nullopt,
       {"Say ...", "x"},
       {}},
      {"failed",
       recognition(Recognition::Failed, "timed out"),
       std::nullopt,
       {"Say ...", "No response : timed out"},
       {}},
  };
  for (const FreeCase& c : cases) {
    VoiceRig rig;
    rig.mic.audio = speech_after(30, 1);  // long past any timed bound
    rig.answer = c.answer;
    ConsoleCapture console;
    auto r = free_listen_command(rig.st);
    EXPECT_EQ(console.lines(), c.logs) << c.name;
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_EQ(rig.desk.calls, c.calls) << c.name;  // no tone; the clipboard after the echo
    EXPECT_EQ(rig.mic.events, (std::vector<std::string>{"open", "close"})) << c.name;
  }
}

TEST(FreeListen, BrokenMicrophoneGivesNothing) {
  VoiceRig rig;
  rig.mic.fail_after_chunks = 5;
  ConsoleCapture console;
  EXPECT_EQ(free_listen_command(rig.st), std::nullopt);
  EXPECT_EQ(
      console.lines(),
      (std::vector<std::string>{
          "Say ...", "⚠️ 麦克风或录音出现未知错误: microphone: device lost"}));
  EXPECT_TRUE(rig.desk.calls.empty());
  EXPECT_TRUE(rig.heard.empty());
}

// The captures return the outcome as a value and leave the console, the
// speech, the clipboard and the keys alone: only the start tone is theirs.
TEST(Captures, ReturnWhatWasHeardAndDoNothingWithIt) {
  using K = Heard::Kind;
  struct Case {
    const char* name;
    bool timed;
    Pcm16 audio;
    long fail_after;
    Recognition answer;
    K kind;
    std::string text;
  };
  const Pcm16 phrase = speech_after(2, 1);
  const std::vector<Case> cases = {
      {"timed text", true, phrase, -1, recognition(Recognition::Text, " 幾點\n"), K::Text, "幾點"},
      {"timed silence", true, {}, -1, recognition(Recognition::Text, "x"), K::NoSpeech, ""},
      {"timed lost", true, phrase, 3, recognition(Recognition::Text, "x"), K::MicFailed,
       "microphone: device lost"},
      {"timed failed", true, phrase, -1, recognition(Recognition::Failed, "bad\x1b[2J"),
       K::ServiceFailed, "bad\\x1b[2J"},
      {"free text", false, phrase, -1, recognition(Recognition::Text, "大聲"), K::Text, "大聲"},
      {"free unintelligible", false, phrase, -1, recognition(Recognition::Unintelligible, ""),
       K::Unintelligible, ""},
      {"free lost", false, phrase, 5, recognition(Recognition::Text, "x"), K::MicFailed,
       "microphone: device lost"},
  };
  for (const Case& c : cases) {
    VoiceRig rig;
    rig.mic.audio = c.audio;
    rig.mic.fail_after_chunks = c.fail_after;
    rig.answer = c.answer;
    std::vector<std::string> phases;
    ListenProgress progress;
    progress.calibrating = [&] { phases.push_back("calibrating"); };
    progress.listening = [&] { phases.push_back("listening"); };
    progress.recognising = [&] { phases.push_back("recognising"); };
    ConsoleCapture console;
    const Heard h = c.timed ? timed_capture(rig.st, 10, progress) : free_listen(rig.st, progress);
    EXPECT_TRUE(console.lines().empty()) << c.name;
    EXPECT_EQ(h.kind, c.kind) << c.name;
    EXPECT_EQ(h.text, c.text) << c.name;
    const std::vector<std::string> tone = {"tone 1000 500"};
    const bool toned = c.timed && c.fail_after != 3;
    EXPECT_EQ(rig.desk.calls, toned ? tone : std::vector<std::string>{}) << c.name;
    // The phases come in order, each once, as far as the capture got.
    std::vector<std::string> want;
    if (c.timed) want.push_back("calibrating");
    if (!(c.timed && c.fail_after == 3)) want.push_back("listening");
    if (c.kind != K::NoSpeech && c.kind != K::MicFailed) want.push_back("recognising");
    EXPECT_EQ(phases, want) << c.name;
  }
}

}  // namespace

// A recogniser that costs nothing to ask gets the phrase as soon as it has
// been quiet a moment; the answer counts only when the phrase indeed ended
// there. Speech that resumes after the early start must be recognised again,
// whole.
TEST(Captures, AnEarlyRecognitionCountsOnlyWhenThePhraseEndedThere) {
  auto with_pause = [](double pause_s) {
    Pcm16 a = speech_after(0.5, 0.6);
    a.insert(a.end(), static_cast<std::size_t>(pause_s * 16000), 0);
    const Pcm16 more = speech_after(0, 0.6);
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  struct EarlyCase {
    const char* name;
    bool speculative;
    Pcm16 audio;
    std::size_t recognitions;  // calls of the recogniser
  };
  const EarlyCase cases[] = {
      {"one phrase, online service", false, speech_after(0.5, 0.6), 1},
      {"one phrase, local service: the early answer is the answer", true, speech_after(0.5, 0.6),
       1},
      {"a pause shorter than the early mark", true, with_pause(0.15), 1},
      {"speech resumes after the early start", true, with_pause(0.45), 2},
      {"online service never asked early", false, with_pause(0.45), 1},
  };
  for (const EarlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRig rig;
    rig.st.recognize_speculatively = c.speculative;
    rig.mic.audio = c.audio;
    std::vector<std::size_t> sizes;
    rig.st.recognize = [&](const Pcm16& audio, const std::stop_token&) {
      sizes.push_back(audio.size());
      return recognition(Recognition::Text, std::to_string(audio.size()));
    };
    voice_input_start(rig.st);
    const Heard h = free_listen(rig.st);
    ASSERT_EQ(h.kind, Heard::Kind::Text);
    ASSERT_EQ(sizes.size(), c.recognitions);
    // What was recognised last is what came back, and it holds all the
    // speech: the recording reaches past the last loud sample.
    EXPECT_EQ(h.text, std::to_string(sizes.back()));
    EXPECT_GE(sizes.back(), c.audio.size() - 8000u) << "the answer missed the end of the speech";
  }
}
