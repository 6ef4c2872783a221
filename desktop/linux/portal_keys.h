#pragma once
// Keys through the desktop's RemoteDesktop portal (xdg-desktop-portal on the
// session bus), the way GNOME and KDE let a program send keys under
// Wayland. One session, keyboard only, lasts as long as MERU; the desktop
// asks the user once, and the restore token it then hands out, kept in a
// file, lets the next sessions start without asking again.
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

struct PortalKeys;
struct PortalKeysClose {
  void operator()(PortalKeys* k) const;
};
using PortalKeysPtr = std::unique_ptr<PortalKeys, PortalKeysClose>;

// Starts the session on the user's session bus, with the restore token in
// `token_file` if there is one, and keeps the new token there. Waits for
// the user's consent (the desktop's dialog) a minute at most, less on a
// stop request. Nothing, with the reason in `why`, when there is no portal
// or the user declined.
PortalKeysPtr portal_keys_open(const std::string& token_file, Status& why);

// Presses the named keys (desktop/keys.h) in order and releases them in
// reverse, as the kernel's key codes. `op` names the operation in errors.
Status portal_press_keys(PortalKeys& k, const std::vector<std::string>& names,
                         const std::string& op);
