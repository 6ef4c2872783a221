#include "speech/speech.h"

#include "base/console_text.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/voice_input.h"

namespace {

// Outside text is cut to a sentence (kSpokenLimit) and to this much audio:
// a few characters of some scripts (mathematical letters, Tibetan stacks)
// are each spelled out at length, and eighty of them made a minute.
constexpr double kOutsideSpeechSeconds = 8;

// kOutsideTextLimit holds for every text, so that no text keeps the program
// speaking for minutes. The status area shows the sentence while it is made
// and played.
void speak(AppState& st, const std::string& text, const char* file, double max_seconds) {
  if (!st.speak) return;
  const std::string sentence = cut_text(text, kOutsideTextLimit);
  report_activity(st, {Activity::Kind::SpeakingStarted, sentence});
  // Hands-free listening must know MERU's own words when the room hands
  // them back: from the start of the sentence to a while after its end.
  if (st.voice_input) hands_free_note_spoken(*st.voice_input, sentence);
  st.speak(sentence, file, max_seconds);
  if (st.voice_input) hands_free_note_spoken(*st.voice_input, sentence);
  report_activity(st, {Activity::Kind::SpeakingEnded});
}

}  // namespace

void say(AppState& st, const std::string& text) { speak(st, text, "temp.mp3", 0); }

void say_outside(AppState& st, const std::string& text) {
  speak(st, cut_text(text, kSpokenLimit), "temp.mp3", kOutsideSpeechSeconds);
}

void say_echo(AppState& st, const std::string& text) {
  speak(st, cut_text(text, kSpokenLimit), "temp1.mp3", kOutsideSpeechSeconds);
}
