#pragma once
// Which backend injects keys on Linux. An X11 session takes XTest; a Wayland
// session cannot be reached through XWayland (its keys arrive only in other
// XWayland windows), so GNOME and KDE take the RemoteDesktop portal and other
// compositors (sway and the wlroots family) the virtual-keyboard protocol;
// /dev/uinput, where writable, is the last resort. The setting
// `desktop.keys` names one and overrides the session.
#include <string>
#include <vector>

#include "desktop/key_backend.h"

// What start-up sees of the session.
struct KeySession {
  KeysSetting setting;           // desktop.keys
  std::string session_type;      // $XDG_SESSION_TYPE
  std::string current_desktop;   // $XDG_CURRENT_DESKTOP, e.g. "ubuntu:GNOME"
  bool wayland_display = false;  // $WAYLAND_DISPLAY is set
  bool x_display = false;        // $DISPLAY is set
};

// The backends to try, best first, and a note on why the first is the one
// (empty when it is plain XTest on an X11 session, which needs no word).
struct KeyPlan {
  std::vector<KeyBackend> order;
  std::string why;
};
KeyPlan plan_keys(const KeySession& s);
