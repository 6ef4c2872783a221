#pragma once
// The system's only event loop. Each pass serves the remote receiver first,
// then the window's events; it runs until `done`.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>

struct AppState;

// What the loop runs, handed in by start-up (tests hand in their own).
struct LoopCommands {
  // The commands of every held key; `keys` is the keyboard state indexed by
  // SDL_Scancode (non-zero: held).
  std::function<void(AppState& st, const Uint8* keys)> run_keys;
  // The token stage: what the receiver found since the last pass (a chunk
  // and its commands, the link lost or back). May be empty.
  std::function<void(AppState& st)> run_tokens;
  // Called at the start of each pass, between commands (the reload of the
  // commands file). May be empty.
  std::function<void(AppState& st)> between_commands;
  // What hands-free listening heard since the last pass. May be empty.
  std::function<void(AppState& st)> run_hands_free = nullptr;
  // A hotkey pressed (commands/hotkeys.h's press). May be empty.
  std::function<void(AppState& st, std::uint64_t generation, std::size_t chord)> run_hotkey =
      nullptr;
  // The tray's news: its menu's picks. May be empty.
  std::function<void(AppState& st)> run_tray = nullptr;
  // The loop's timer, called at each pass: what waits for a time (a device
  // tried again) runs when its time has come. Returns the milliseconds the
  // idle loop may sleep before calling it again, or -1 for no limit. May be
  // empty.
  std::function<int(AppState& st)> timer = nullptr;
  // SDL said that the playback device went away. May be empty.
  std::function<void(AppState& st)> output_lost = nullptr;
  // A mouse button pressed in the window (no key's meaning changes with
  // it). May be empty.
  std::function<void(AppState& st)> window_clicked = nullptr;
};

void main_loop(AppState& st, const LoopCommands& commands);

// Registers the event that wakes the idle loop (AppState::wake_event).
void main_loop_init(AppState& st);
// Wakes the idle loop from any thread (for example when the receiver's port
// has become readable), so the next pass runs at once.
void main_loop_wake(const AppState& st);
// Queues a hotkey's press from any thread, in the queue the window's keys
// arrive in, so it runs between commands as a key does.
void main_loop_press_hotkey(const AppState& st, std::uint64_t generation, std::size_t chord);
