#pragma once
// Keys for Wayland compositors of the wlroots family (sway and others)
// through their virtual-keyboard protocol: MERU is a keyboard of the seat,
// and its keys reach the focused Wayland window like typed ones.
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

struct WlKeys;
struct WlKeysClose {
  void operator()(WlKeys* k) const;
};
using WlKeysPtr = std::unique_ptr<WlKeys, WlKeysClose>;

// Connects to $WAYLAND_DISPLAY and makes the virtual keyboard with the
// default XKB layout. Nothing, with the reason in `why`, when there is no
// Wayland display or the compositor offers no virtual keyboard.
WlKeysPtr wl_keys_open(Status& why);

// Presses the named keys (desktop/keys.h) in order and releases them in
// reverse, with the modifiers they make, and waits until the compositor has
// taken them. `op` names the operation in errors.
Status wl_press_keys(WlKeys& k, const std::vector<std::string>& names, const std::string& op);
