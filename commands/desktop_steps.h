#pragma once
// The desktop's operations as the steps of a command run them: a failure
// is logged as one console line that names the operation and its argument,
// and shown as the error of the running command; the command goes on.
#include <string>
#include <vector>

struct AppState;

void open_target(AppState& st, const std::string& target);
void press_key(AppState& st, const std::string& name);
void press_hotkey(AppState& st, const std::vector<std::string>& names);
void clipboard_set(AppState& st, const std::string& text);
std::string clipboard_get(AppState& st);  // empty after a failure
void play_tone(AppState& st, int frequency_hz, int duration_ms);
void pause(AppState& st, double seconds);

// Composite actions built from the operations.
// Standby: logs "sleep", then suspends after a one-second pause; where the
// backend has no suspend action, Win+X, U, a one-second pause, S.
void standby(AppState& st);
void copy_to_clipboard(AppState& st, const std::string& text);  // set + log
std::string paste_from_clipboard(AppState& st);                 // read + Ctrl+V
