#pragma once
// The commands in force: "commands.toml" of the working directory merged on
// top of the built-in rows, loaded at start-up and loaded again whenever the
// file changes. A reload happens between commands, never in the middle of
// one, and a file that does not parse keeps the tables in force.
#include <functional>
#include <string>

struct AppState;

// The user's commands file, in the working directory.
inline constexpr const char* kCommandsFile = "commands.toml";

// Start-up: fills st.commands. Quiet without a user file; with one, logs
// its problems and the row counts.
void load_commands(AppState& st);
// Starts watching the file; `wake` is called (from another thread) when it
// changed, so an idle main loop runs a pass and reloads. Without a watch the
// file is still read at start-up; a line says that changes need a restart.
void watch_commands(AppState& st, std::function<void()> wake);
// Between commands: reloads when the file changed since the last load.
void reload_commands_if_changed(AppState& st);
// Shutdown: stops the watcher.
void stop_watching_commands(AppState& st);
