#pragma once
// The platform seam: everything the system does to the desktop goes through
// these operations. `AppState::desk` holds one table of plain functions,
// filled by the native backend at start-up (desktop/linux, desktop/windows)
// or by the recording fake in tests (desktop/fake). Callers use the free
// functions below (the commands: commands/desktop_steps.h) and never see
// which backend serves them.
//
// Contract common to every operation: it is called from the main thread
// only; it returns a Status instead of throwing; an operation a backend
// cannot serve returns an "unsupported" error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "desktop/hotkeys.h"
#include "desktop/key_backend.h"

// The [desktop] settings, as the backends take them.
struct DesktopSettings {
  std::vector<std::string> open_command;     // argv prefix; the target is one more argument
  std::vector<std::string> suspend_command;  // argv that sleeps
  std::string drive_c;                       // stands for drive "C:"
  KeysSetting keys;                          // the key backend; none: by session
};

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
  // Takes the chords on the whole desktop, whichever window has the focus,
  // until the watch it returns is destroyed; each press calls `pressed` with
  // the chord's index, from the watch's own thread. A chord that cannot be
  // taken (another program holds it, the keyboard lacks its key) is left
  // out with one line in `refused` naming it; the others are taken. Returns
  // none, with the reason as the one line in `refused`, when this desktop
  // offers no hotkeys at all.
  std::function<std::unique_ptr<HotkeyWatch>(const std::vector<HotkeyChord>& chords,
                                             HotkeyPressed pressed,
                                             std::vector<std::string>& refused)>
      watch_hotkeys;

  // Which backend press_key and press_hotkey go through, and why, as one
  // start-up line; empty where there is nothing to say (XTest on an X11
  // session, Windows).
  std::string keys_note;
  // Why the session bus is not used: it took the connection and did not
  // answer (the desktop goes on without it; keys_note and the tray say so
  // where they would have used it); empty otherwise.
  std::string no_bus;
};

// Fills `desk` with the native backend of this platform. Fails when the
// display cannot be reached; the operations that need no display (open,
// tone, pause, drive space, suspend) are filled even then, and the others
// fail with that reason.
Status desktop_init(const DesktopSettings& settings, Desktop& desk);
// Releases what desktop_init took (display connection, clipboard window).
void desktop_shutdown(Desktop& desk);

// A URL is a target that starts with a scheme and "://" ("https://..."); a
// drive letter ("D:\\...") is one letter before its colon and no scheme.
bool is_url(std::string_view target);

// The keys of a chord as the console names them: "ctrl+v".
std::string chord_text(const std::vector<std::string>& names);

// Each operation of `desk`; one the backend left empty fails as
// "unsupported on this desktop", named with its argument. Nothing here logs.
Status open_target(const Desktop& desk, const std::string& target);
Status press_key(const Desktop& desk, const std::string& name);
Status press_hotkey(const Desktop& desk, const std::vector<std::string>& names);
Status clipboard_set(const Desktop& desk, const std::string& text);
Status clipboard_get(const Desktop& desk, std::string& text);
Status play_tone(const Desktop& desk, int frequency_hz, int duration_ms);
Status drive_space(const Desktop& desk, const std::string& drive, DriveSpace& out);
// Without a backend's pause, a plain wait that a stop request ends.
void pause(const Desktop& desk, double seconds);
