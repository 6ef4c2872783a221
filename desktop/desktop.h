#pragma once
// The platform seam: everything the system does to the desktop goes through
// these operations. `AppState::desk` holds one table of plain functions,
// filled by the native backend at start-up (desktop/linux, desktop/windows)
// or by the recording fake in tests (desktop/fake). Callers use the free
// functions below and never see which backend serves them.
//
// Contract common to every operation: it is called from the main thread
// only; it returns a Status instead of throwing; an operation a backend
// cannot serve returns an "unsupported" error.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

struct AppState;

struct DriveSpace {
  std::uint64_t total = 0;  // bytes
  std::uint64_t used = 0;   // bytes, total - free
  std::uint64_t free = 0;   // bytes available to the user
};

struct Desktop {
  // Hands the target (a file path as written, or a URL) to the desktop
  // shell's open action. Returns once the request is accepted, without
  // waiting for the application. Fails for a missing file target or a
  // launcher that cannot be started.
  std::function<Status(const std::string& target)> open_target;
  // One press and release of the named key (key names: desktop/keys.h)
  // into the foreground application. Does not wait for it to react.
  std::function<Status(const std::string& name)> press_key;
  // The keys as one chord: pressed in order, released in reverse.
  std::function<Status(const std::vector<std::string>& names)> press_hotkey;
  // Replaces the clipboard's text. The text stays served, at any moment and
  // whatever the program is doing, until another program takes the
  // clipboard.
  std::function<Status(const std::string& text)> clipboard_set;
  // The clipboard's current text (empty when it holds none).
  std::function<Status(std::string& text)> clipboard_get;
  // A sine tone; blocks until it has sounded to its end.
  std::function<Status(int frequency_hz, int duration_ms)> play_tone;
  // Blocks for the given seconds, or less when a stop is requested. The
  // clipboard stays served meanwhile, as it does while anything else runs.
  std::function<void(double seconds)> pause;
  // Total, used and free bytes of the named drive ("C:").
  std::function<Status(const std::string& drive, DriveSpace& out)> drive_space;
  // Puts the computer to sleep (the last step of standby). Does not wait.
  // A backend whose desktop sleeps through its power menu (Windows) leaves
  // this empty, and standby() walks the menu with keys instead.
  std::function<Status()> suspend;

  // Which backend press_key and press_hotkey go through, and why, as one
  // start-up line; empty where there is nothing to say (XTest on an X11
  // session, Windows).
  std::string keys_note;
};

// Fills `st.desk` with the native backend of this platform, from the
// settings in `st.settings`. Fails when the display cannot be reached; the
// operations that need no display (open, tone, pause, drive space, suspend)
// are filled even then, and the others fail with that reason.
Status desktop_init(AppState& st);
// Releases what desktop_init took (display connection, clipboard window).
void desktop_shutdown(AppState& st);

// The operations as the commands call them. A failure is logged as one
// console line that names the operation and its argument; the command goes on.
void open_target(AppState& st, const std::string& target);
void press_key(AppState& st, const std::string& name);
void press_hotkey(AppState& st, const std::vector<std::string>& names);
void clipboard_set(AppState& st, const std::string& text);
std::string clipboard_get(AppState& st);
void play_tone(AppState& st, int frequency_hz, int duration_ms);
void pause(AppState& st, double seconds);
Status drive_space(AppState& st, const std::string& drive, DriveSpace& out);

// Composite actions built from the operations.
// Standby: logs "sleep", then suspends after a one-second pause; where the
// backend has no suspend action, Win+X, U, a one-second pause, S.
void standby(AppState& st);
void copy_to_clipboard(AppState& st, const std::string& text);  // set + log
std::string paste_from_clipboard(AppState& st);                 // read + Ctrl+V
