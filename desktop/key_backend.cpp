/*
 * Turns what start-up knows of the session into an ordered list of key backends and a note on the
 * choice. A setting that names a backend wins alone; failing that, a session that is not Wayland
 * gets XTest alone, and a Wayland one gets one of two fallback orders by its desktop's name. The
 * code only computes: it opens no device and reads no environment, so the caller has to try the
 * backends in turn.
 */
#include "desktop/key_backend.h"

#include <algorithm>
#include <cctype>

namespace {

// plan_keys matches the setting against the names of these entries, so a backend left out here
// could not be chosen by name.
constexpr KeyBackend kAll[] = {KeyBackend::X11, KeyBackend::Portal, KeyBackend::Wayland,
                               KeyBackend::Uinput};

std::string lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 0x7f can have.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
bool desktop_is(const std::string& list, const std::string& name) {
  const std::string l = lower(list), n = lower(name);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = l.find(':', start);
    // Whole entries are compared: in "ubuntu:gnome" the first pass tests "ubuntu", the second
    // starts at 7 and tests "gnome". An entry such as "gnome-classic" does not match "gnome".
    if (l.compare(start, end == std::string::npos ? std::string::npos : end - start, n) == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

const char* key_backend_name(KeyBackend b) {
  switch (b) {
    case KeyBackend::X11:
      return "x11";
    case KeyBackend::Portal:
      return "portal";
    case KeyBackend::Wayland:
      return "wayland";
    case KeyBackend::Uinput:
      return "uinput";
  }
  return "?";
}

KeyPlan plan_keys(const KeySession& s) {
  const std::string setting = lower(s.setting);
  std::string note;
  if (!setting.empty() && setting != "auto") {
    // A backend named by the setting stands alone in the plan, with no fallback behind it.
    for (KeyBackend b : kAll)
      if (setting == key_backend_name(b)) return {{b}, "desktop.keys = \"" + setting + "\""};
    // An unknown word is no error: the choice falls to the session, and this text leads the note.
    note = "desktop.keys = \"" + s.setting +
           "\" is not one of auto, x11, portal, wayland, uinput, so by session: ";
  }
  const std::string type = lower(s.session_type);
  // The display variables count only when the session type is empty; with both displays set and no
  // type, the answer is X11.
  const bool wayland = type == "wayland" || (type.empty() && s.wayland_display && !s.x_display);
  if (!wayland) return {{KeyBackend::X11}, note.empty() ? "" : note + "not a Wayland session"};
  const std::string session =
      note + "a Wayland session" + (s.current_desktop.empty() ? "" : " of " + s.current_desktop);
  // GNOME and KDE offer no virtual keyboard to ordinary clients, only the
  // portal; the others (wlroots) offer the protocol, and some the portal too.
  if (desktop_is(s.current_desktop, "GNOME") || desktop_is(s.current_desktop, "KDE"))
    return {{KeyBackend::Portal, KeyBackend::Uinput, KeyBackend::X11}, session};
  return {{KeyBackend::Wayland, KeyBackend::Portal, KeyBackend::Uinput, KeyBackend::X11}, session};
}
