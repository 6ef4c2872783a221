#include "speech/speech.h"

#include "base/console_text.h"
#include "core/state.h"

// Callers cut outside texts to a sentence (kSpokenLimit); this bound holds
// for every other text, so that no text keeps the program speaking for
// minutes with every key ignored.
void say(AppState& st, const std::string& text) {
  if (st.speak) st.speak(cut_text(text, kOutsideTextLimit), "temp.mp3");
}

void say_echo(AppState& st, const std::string& text) {
  if (st.speak) st.speak(cut_text(text, kOutsideTextLimit), "temp1.mp3");
}
