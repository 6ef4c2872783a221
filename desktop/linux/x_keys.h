#pragma once
// Synthetic key presses through the XTest extension.
#include <string>
#include <vector>

#include "base/status.h"
#include "desktop/linux/x_session.h"
#include "desktop/linux/xlib.h"

// The X keysym of a key name of desktop/keys.h; NoSymbol for other names.
KeySym keysym_of(const std::string& name);

// Presses the named keys in order and releases them in reverse, then
// flushes them to the server. `op` names the operation in errors. A keysym
// the keyboard layout lacks is lent a spare keycode for the moment.
Status x_press_keys(XSession& x, const std::vector<std::string>& names, const std::string& op);
