#pragma once
// Hotkeys on Windows: RegisterHotKey on a thread of their own, whose message
// queue gets WM_HOTKEY whichever window has the focus.
#include <memory>
#include <string>
#include <vector>

#include "desktop/hotkeys.h"

// Registers the chords and starts the thread that calls `pressed`. A chord
// another program registered (ERROR_HOTKEY_ALREADY_REGISTERED) or whose key
// the layout lacks gets its line in `refused`.
std::unique_ptr<HotkeyWatch> win_watch_hotkeys(const std::vector<HotkeyChord>& chords,
                                               HotkeyPressed pressed,
                                               std::vector<std::string>& refused);
