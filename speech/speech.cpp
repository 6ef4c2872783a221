#include "speech/speech.h"

#include "base/console_text.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/hands_free.h"

namespace {

// Callers cut outside texts to a sentence (kSpokenLimit); this bound holds
// for every other text, so that no text keeps the program speaking for
// minutes with every key ignored. The status area shows the sentence while
// it is made and played.
void speak(AppState& st, const std::string& text, const char* file) {
  if (!st.speak) return;
  const std::string sentence = cut_text(text, kOutsideTextLimit);
  report_activity(st, {Activity::Kind::SpeakingStarted, sentence});
  // The hands-free listener must know its own words when the room hands
  // them back: from the start of the sentence to a while after its end.
  if (st.hands_free) hands_free_note_spoken(*st.hands_free, sentence);
  st.speak(sentence, file);
  if (st.hands_free) hands_free_note_spoken(*st.hands_free, sentence);
  report_activity(st, {Activity::Kind::SpeakingEnded});
}

}  // namespace

void say(AppState& st, const std::string& text) { speak(st, text, "temp.mp3"); }

void say_echo(AppState& st, const std::string& text) { speak(st, text, "temp1.mp3"); }
