#include "core/state.h"
#include "speech/capture.h"
#include "speech/microphone.h"
#include "speech/recognize.h"

void voice_init(AppState& st) {
  st.mic = sdl_microphone();
  st.recognize = [&st](const Pcm16& audio) { return recognize_speech(st.settings, audio); };
}
