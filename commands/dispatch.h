#pragma once
// The three dispatchers: each runs the rows of its table that match its
// input, in table order, on the tables in force (AppState::commands).
#include <SDL.h>

#include <string_view>

struct AppState;

// Every row whose key is held in `keys` (indexed by SDL_Scancode).
void run_key_commands(AppState& st, const Uint8* keys);
// Every button row whose token equals the whole chunk.
void run_button_commands(AppState& st, std::string_view chunk);
// The token stage of each pass of the main loop: takes what the receiver
// found (remote/receiver.h). A chunk is logged as a byte literal and runs its
// button rows; the link coming up again or going down is shown as
// commands/link.h says. No chunk while the link is down. Then a phone's
// press, if one waits (commands/phone_presses.h).
void run_token_stage(AppState& st);
