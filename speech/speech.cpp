#include "speech/speech.h"

#include "app/state.h"

void sayx(AppState& st, const std::string& text) {
  if (st.speak) st.speak(text, "temp.mp3");
}

void sayx1(AppState& st, const std::string& text) {
  if (st.speak) st.speak(text, "temp1.mp3");
}
