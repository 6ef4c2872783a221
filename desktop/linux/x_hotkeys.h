#pragma once
// Hotkeys on X11: each chord is grabbed on the root window, so the server
// sends its presses to MERU whichever window has the focus. The grabs live
// on a connection of their own, read by a thread of their own.
#include <memory>
#include <string>
#include <vector>

#include "desktop/hotkeys.h"
#include "desktop/linux/xlib.h"

// The X keysym of a chord's key; NoSymbol for none.
KeySym hotkey_keysym(const std::string& key);

// Grabs the chords (with every Caps Lock and Num Lock state, which X counts
// as modifiers) and starts the thread that calls `pressed`. A chord another
// client holds (BadAccess) or whose key the keyboard lacks gets its line in
// `refused`. None, with one line in `refused`, without an X display.
std::unique_ptr<HotkeyWatch> x_watch_hotkeys(const std::vector<HotkeyChord>& chords,
                                             HotkeyPressed pressed,
                                             std::vector<std::string>& refused);
