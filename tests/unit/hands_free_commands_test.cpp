// What the main loop makes of each text hands-free listening heard, through
// the recording fake: one scenario as a table of steps, each an answer of
// the recogniser as on_heard gets it (or a verb) and everything that must
// follow.
#include "commands/listening.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "commands/tables.h"
#include "commands/voice.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "speech/voice_input.h"
#include "support/trace.h"
#include "support/voice_fakes.h"

namespace {

const std::string kTime = "(上午|下午|晚上)\\d{1,2}點\\d{2}分";

Recognition text(const std::string& t, float no_speech = 0) {
  Recognition r{Recognition::Text, t};
  r.no_speech = no_speech;
  return r;
}

struct Step {
  const char* name;
  std::variant<Recognition, HandsFreeInput> input;
  std::vector<std::string> trace;  // console lines ("log …") and the fake's calls, in order
};

const std::vector<Step>& steps() {
  using I = HandsFreeInput;
  static const std::vector<Step> all = {
      {"asleep, a command is nothing", text("幾點"), {}},
      {"asleep, a sentence is not even logged", text("今天天氣很好"), {}},
      {"the wake phrase wakes with a rising tone",
       text("電腦醒來"),
       {"log 聆聽：醒著", "tone 660 90", "tone 990 120"}},
      {"awake, a command runs its row", text("幾點"), {"log " + kTime, "say temp.mp3 " + kTime}},
      {"a text that runs no row is logged, never spoken, copied or pasted",
       text("今天天氣很好"),
       {"log 聽到：今天天氣很好"}},
      {"whisper doubting there was speech is nothing", text("幾點", 0.9f), {}},
      {"a subtitle line whisper invents is nothing", text("字幕由Amara.org社區提供"), {}},
      {"no words is nothing", Recognition{Recognition::Unintelligible, ""}, {}},
      {"a failed service is nothing on the console",
       Recognition{Recognition::Failed, "HTTP status 500"},
       {}},
      {"MERU's own recent words are nothing", text("我在聽"), {}},
      {"the sleep phrase puts it to sleep with a falling tone",
       text("電腦休息"),
       {"log 聆聽：休眠", "tone 990 90", "tone 660 120"}},
      {"the verb wakes it", I::VerbWake, {"log 聆聽：醒著", "tone 660 90", "tone 990 120"}},
      {"the verb switches it off", I::VerbOff, {"log 聆聽：關閉"}},
      {"off, a text is nothing", text("幾點"), {}},
      {"toggle turns it on, awake",
       I::VerbToggle,
       {"log 聆聽：醒著", "tone 660 90", "tone 990 120"}},
      {"toggle again turns it off", I::VerbToggle, {"log 聆聽：關閉"}},
  };
  return all;
}

TEST(HandsFreeCommands, EachHeardTextDoesExactlyWhatItMust) {
  // A quiet room: the voice input listens and hears nothing, and the table
  // drives the main loop's side alone. The room outlives the voice input.
  PacedMic mic;
  AppState st;
  st.settings.recognition_match = PhraseMatch::Exact;  // these rows match whole texts
  FakeDesktop fake;
  fake.install(st);
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  mic.install(st);
  voice_input_start(st);
  st.settings.listening_mode = ListenMode::Wake;
  listening_begin(st);
  EXPECT_EQ(hands_free_state(*st.voice_input).wakefulness, Wakefulness::Asleep);
  hands_free_note_spoken(*st.voice_input, "好的，我在聽");

  for (const Step& s : steps()) {
    // The trace wraps the seams; each step gets them unwrapped again.
    const Desktop desk = st.desk;
    const SpeakFn speak = st.speak;
    Trace trace;
    trace.start(fake, st);
    if (const auto* r = std::get_if<Recognition>(&s.input))
      on_heard(st, heard_from(*r, ""), HeardHow::HandsFree);
    else
      listening_switch(st, std::get<HandsFreeInput>(s.input));
    trace.stop();
    st.desk = desk;
    st.speak = speak;
    expect_trace(s.name, trace.events, s.trace);
  }
  EXPECT_EQ(hands_free_state(*st.voice_input).wakefulness, Wakefulness::Off);
  listening_end(st);
}

// With neither a model nor a key no word could be recognised: listening does
// not start, at start-up or by a verb, and the user hears what to do.
TEST(HandsFreeCommands, WithNoServiceListeningSaysWhatToDoInsteadOfStarting) {
  AppState st;
  st.settings.recognition_match = PhraseMatch::Exact;  // these rows match whole texts
  FakeDesktop fake;
  fake.install(st);
  st.commands = std::make_shared<const CommandTables>(built_in_commands());
  st.voice_missing = [] { return std::string("執行 meru --get-model base"); };
  st.settings.listening_mode = ListenMode::Wake;
  const std::string line = "語音未設定：請執行 meru --get-model base";
  const struct {
    const char* name;
    std::function<void()> start;
  } starts[] = {{"at start-up", [&] { listening_begin(st); }},
                {"the wake verb", [&] { listening_switch(st, HandsFreeInput::VerbWake); }},
                {"the toggle verb", [&] { listening_switch(st, HandsFreeInput::VerbToggle); }}};
  for (const auto& s : starts) {
    const SpeakFn speak = st.speak;
    Trace trace;
    trace.start(fake, st);
    s.start();
    trace.stop();
    st.speak = speak;
    EXPECT_FALSE(st.voice_input &&
                 hands_free_state(*st.voice_input).wakefulness != Wakefulness::Off)
        << s.name;
    expect_trace(s.name, trace.events, {"log " + line, "say temp.mp3 " + line});
  }
}

}  // namespace
