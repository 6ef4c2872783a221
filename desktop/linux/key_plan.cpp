#include "desktop/linux/key_plan.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string s) {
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
    if (l.compare(start, end == std::string::npos ? std::string::npos : end - start, n) == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

KeyPlan plan_keys(const KeySession& s) {
  if (s.setting)
    return {{*s.setting}, std::string("desktop.keys = \"") + key_backend_name(*s.setting) + "\""};
  const std::string type = lower(s.session_type);
  const bool wayland = type == "wayland" || (type.empty() && s.wayland_display && !s.x_display);
  if (!wayland) return {{KeyBackend::X11}, ""};
  const std::string session =
      "a Wayland session" + (s.current_desktop.empty() ? "" : " of " + s.current_desktop);
  // GNOME and KDE offer no virtual keyboard to ordinary clients, only the
  // portal; the others (wlroots) offer the protocol, and some the portal too.
  if (desktop_is(s.current_desktop, "GNOME") || desktop_is(s.current_desktop, "KDE"))
    return {{KeyBackend::Portal, KeyBackend::Uinput, KeyBackend::X11}, session};
  return {{KeyBackend::Wayland, KeyBackend::Portal, KeyBackend::Uinput, KeyBackend::X11}, session};
}
