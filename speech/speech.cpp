#include "speech/speech.h"

#include "core/activity.h"
#include "core/state.h"

namespace {

// Speaks through `file`; the status area shows the sentence while it plays.
void speak(AppState& st, const std::string& text, const char* file) {
  if (!st.speak) return;
  report_activity(st, {Activity::Kind::SpeakingStarted, text});
  st.speak(text, file);
  report_activity(st, {Activity::Kind::SpeakingEnded});
}

}  // namespace

void say(AppState& st, const std::string& text) { speak(st, text, "temp.mp3"); }

void say_echo(AppState& st, const std::string& text) { speak(st, text, "temp1.mp3"); }
