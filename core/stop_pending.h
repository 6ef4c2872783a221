#pragma once
// Whether the command that runs should end before its next step (and a wait
// or an utterance end early): a stop was requested from outside
// (base/stop_request.h), or, while the command ran, the window was asked to
// close or Escape was pressed. The event stays in the window's queue for the
// main loop, which then ends as it always does.
union SDL_Event;
struct AppState;

bool stop_pending(const AppState& st);

// Whether `e`, arriving while a command runs, asks the program to end: the
// window closed, or Escape pressed.
bool is_stop_event(const SDL_Event& e);

// Waits `seconds` through the desktop's pause, or less once a stop is
// pending; a closed window or Escape is seen within a tenth of a second.
void pause_unless_stopped(AppState& st, double seconds);
