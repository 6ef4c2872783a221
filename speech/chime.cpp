#include "speech/chime.h"

#include <SDL_mixer.h>

#include "core/state.h"

void chime(AppState& st) {
  if (st.play_chime) st.play_chime();
}

void install_chime(AppState& st) {
  st.play_chime = [&st] {
    if (st.chime_sound) Mix_PlayChannel(-1, st.chime_sound, 0);
  };
}
