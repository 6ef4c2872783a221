#pragma once
// Hotkeys on Wayland through the desktop portal's GlobalShortcuts interface:
// the compositor, not MERU, watches the keys, and tells MERU when a shortcut
// it bound fires, whichever window has the focus. Debian 12's portal (1.16)
// has the interface; its KDE Plasma back end serves it, GNOME's (43) and the
// wlroots one do not.
#include <memory>
#include <string>
#include <vector>

#include "desktop/hotkeys.h"

// Binds the chords as shortcuts of one portal session (the desktop may ask
// the user first, a minute at most) and starts the thread that hears their
// activations. A chord the desktop did not bind gets its line in `refused`;
// without the interface, none with its one line.
std::unique_ptr<HotkeyWatch> portal_watch_hotkeys(const std::vector<HotkeyChord>& chords,
                                                  HotkeyPressed pressed,
                                                  std::vector<std::string>& refused);
