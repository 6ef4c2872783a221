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

// Whether the user's session bus answers its greeting within a few seconds:
// ok, or ok when there is no bus at all (whatever would use one fails at
// once then); an error when a bus takes the connection and stays silent.
// Then the process's DBUS_SESSION_BUS_ADDRESS names no bus any more, so
// that nothing else in it (the media layer's own D-Bus use, the programs it
// starts) waits for that bus again, each for its library's own long time.
Status session_bus_check();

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
