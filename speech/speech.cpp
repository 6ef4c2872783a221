#include "speech/speech.h"

#include "core/state.h"

void say(AppState& st, const std::string& text) {
  if (st.speak) st.speak(text, "temp.mp3");
}

void say_echo(AppState& st, const std::string& text) {
  if (st.speak) st.speak(text, "temp1.mp3");
}
