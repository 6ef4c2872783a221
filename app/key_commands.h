#pragma once
// The keyboard table of the system's window.
#include <SDL.h>

struct AppState;

// Runs, in table order, the actions of every row whose key is held in `keys`
// (indexed by SDL_Scancode). Every row is tested; every held row runs.
void run_key_commands(AppState& st, const Uint8* keys);

// The system-information action (keys F1 and H): logs and speaks the
// product line, logs the information page's address and opens it.
void system_info(AppState& st);
