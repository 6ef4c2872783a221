#pragma once
// The system's only event loop. Each pass serves the remote receiver first,
// then the window's events; it runs until `done`.
#include <SDL.h>

struct AppState;

// Runs the commands of every held key; `keys` is the keyboard state indexed
// by SDL_Scancode (non-zero: held).
using KeyCommands = void (*)(AppState& st, const Uint8* keys);

void main_loop(AppState& st, KeyCommands run_keys);

// Registers the event that wakes the idle loop (AppState::wake_event).
void main_loop_init(AppState& st);
// Wakes the idle loop from any thread (for example when the receiver's port
// has become readable), so the next pass runs at once.
void main_loop_wake(const AppState& st);
