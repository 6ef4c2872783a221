#pragma once
// Starting MERU at login: `meru --autostart on|off`, and `--autostart` alone
// to ask. On Linux an XDG autostart entry, on Windows a shortcut in the
// user's Startup folder; either way MERU then starts with --home, in the
// user's own folder, as the menu entry does.
#include <filesystem>
#include <string>

#include "base/status.h"

// What --autostart asks for.
enum class AutostartRequest { query, on, off };

// Platform part. Where the entry or shortcut lives for this user; an error
// when the platform gives no such place (no HOME, no Startup folder).
Status autostart_place(std::filesystem::path& out);
// Writes the entry at `place` (its folder made when missing), replacing one
// that is there. `note` receives a line the user should read about what
// the entry starts, or stays empty.
Status autostart_write(const std::filesystem::path& place, std::string& note);

// The XDG autostart entry's text (Linux) for the program `exec`, as the
// entry's Exec key writes it (quoted and escaped already).
std::string autostart_desktop_entry(const std::string& exec);

// Platform part. Why `bytes`, the file at the entry's place, is not an
// entry MERU would have written, or empty when it is one: on Linux an
// entry that starts MERU (its own Exec line) and is not hidden; a shortcut
// on Windows is not read.
std::string autostart_foreign_entry(const std::string& bytes);

// Does what `request` asks, prints one line saying how it stands (and the
// write's note) and
// returns the exit status: 0, or 1 when the entry could not be made,
// removed or looked up. Only a regular file that MERU would have written
// (autostart_foreign_entry), under the owner rules of meru.toml
// (FileRules::owned), counts as on and is removed by off; anything else in
// its place is named and left alone. Nothing is written into a folder
// another user could change.
int run_autostart(AutostartRequest request);
