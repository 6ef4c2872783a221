#pragma once
// The [hotkeys] rows at work: their chords are taken on the desktop
// (Desktop::watch_hotkeys), so they reach MERU whichever window has the
// focus, and each press runs its row on the main thread between other
// commands, as a key row runs. Without [hotkeys] rows nothing is taken and
// nothing is said.
#include <cstddef>
#include <cstdint>
#include <functional>

struct AppState;

// Called on the watch's thread for each press: `generation` names the set
// of chords taken when it was pressed, `chord` its index there. Start-up
// hands in one that queues the press for the main loop.
using HotkeyPress = std::function<void(std::uint64_t generation, std::size_t chord)>;

// Start-up: takes the chords of the rows in force (st.commands); each chord
// that cannot be taken logs its one line.
void hotkeys_begin(AppState& st, HotkeyPress press);
// Between commands: takes the chords again when a reload changed them.
void hotkeys_follow_commands(AppState& st);
// Runs the rows of a chord pressed, when the press belongs to the chords
// taken now (a press queued before a reload took others is dropped).
void run_hotkey(AppState& st, std::uint64_t generation, std::size_t chord);
// Shutdown: gives the chords back.
void hotkeys_end(AppState& st);
