// The Linux (X11) desktop backend: opening items through the configured
// launcher, keys and clipboard on the X display, the tone through the
// mixer, drive space through statvfs, sleep through the suspend command.
#include <cstdlib>
#include <functional>
#include <memory>

#include "base/stop_request.h"
#include "base/user_folder.h"
#include "desktop/desktop.h"
#include "desktop/linux/drive_space.h"
#include "desktop/linux/key_plan.h"
#include "desktop/linux/open_target.h"
#include "desktop/linux/portal_bus.h"
#include "desktop/linux/portal_hotkeys.h"
#include "desktop/linux/portal_keys.h"
#include "desktop/linux/spawn.h"
#include "desktop/linux/uinput_keys.h"
#include "desktop/linux/wl_keys.h"
#include "desktop/linux/x_clipboard.h"
#include "desktop/linux/x_hotkeys.h"
#include "desktop/linux/x_keys.h"
#include "desktop/linux/x_selection.h"
#include "desktop/linux/x_session.h"
#include "desktop/tone.h"

namespace {

struct LinuxDesktop {
  std::unique_ptr<XSession> x;  // none without an X display
  // Owns the clipboard on a thread of its own; started with x.
  std::unique_ptr<XSelection> selection;
  std::string no_display;    // why there is no x
  std::string no_selection;  // why there is no selection
  WlKeysPtr wayland;         // the virtual keyboard, when that backend serves keys
  UinputPort uinput;         // the kernel's keyboard device, when that one does
  PortalKeysPtr portal;      // the desktop portal's session, when that one does
  std::string bus_silent;    // why the session bus is not used (it did not answer)
  // Presses a chord through the backend in use; `op` names it in errors.
  std::function<Status(const std::vector<std::string>& names, const std::string& op)> press;
  std::vector<std::string> open_command;
  std::vector<std::string> suspend_command;
  Children children;  // the launchers and suspend commands started, until each ends
  std::string drive_c;

  void pause(double seconds) {
    sleep_unless_stopped(seconds);
    if (x) x_restore_spares(*x, kSpareGrace);
  }
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Each key backend: what the start-up line calls it after its name, and how
// it starts (pointing `press` at itself when it does).
struct KeyBackendRow {
  KeyBackend id;
  const char* description;
  Status (*open)(LinuxDesktop& b);
};

Status open_xtest(LinuxDesktop& b) {
  if (!b.x) return Status::Error(b.no_display);
  b.press = [&b](const std::vector<std::string>& names, const std::string& op) {
    return x_press_keys(*b.x, names, op);
  };
  return Status::Ok();
}

Status open_portal(LinuxDesktop& b) {
  if (!b.bus_silent.empty()) return Status::Error(b.bus_silent);
  const auto home = user_home_folder();
  std::error_code ec;
  if (home) std::filesystem::create_directories(*home, ec);
  Status s;
  b.portal = portal_keys_open(home ? (*home / "portal-restore-token").string() : "", s);
  if (b.portal)
    b.press = [&b](const std::vector<std::string>& names, const std::string& op) {
      return portal_press_keys(*b.portal, names, op);
    };
  return s;
}

Status open_wayland(LinuxDesktop& b) {
  Status s;
  b.wayland = wl_keys_open(s);
  if (b.wayland)
    b.press = [&b](const std::vector<std::string>& names, const std::string& op) {
      return wl_press_keys(*b.wayland, names, op);
    };
  return s;
}

Status open_uinput(LinuxDesktop& b) {
  b.uinput = uinput_device();
  Status s = uinput_start(b.uinput);
  if (!s) {
    b.uinput = {};
    return s;
  }
  b.press = [&b](const std::vector<std::string>& names, const std::string& op) {
    return uinput_press_keys(b.uinput, names, op);
  };
  return s;
}

constexpr KeyBackendRow kKeyBackends[] = {
    {KeyBackend::X11, "XTest", open_xtest},
    {KeyBackend::Portal, "the desktop's RemoteDesktop portal", open_portal},
    {KeyBackend::Wayland, "the compositor's virtual keyboard", open_wayland},
    {KeyBackend::Uinput, "a keyboard device of the kernel", open_uinput},
};

const KeyBackendRow& key_backend_row(KeyBackend id) {
  for (const KeyBackendRow& row : kKeyBackends)
    if (row.id == id) return row;
  return kKeyBackends[0];  // every backend has its row
}

// Starts the first backend of the plan that works. Returns the start-up
// line about it: empty for XTest on an X11 session, else which one and why,
// with the reasons of those before it that did not start.
std::string start_keys(LinuxDesktop& b, const KeyPlan& plan) {
  std::string failed;
  for (KeyBackend k : plan.order) {
    const KeyBackendRow& row = key_backend_row(k);
    const Status s = row.open(b);
    if (s) {
      if (plan.why.empty() && failed.empty()) return "";
      std::string line = std::string("Keys: ") + key_backend_name(k) + " (" + row.description + ")";
      if (k == KeyBackend::X11 && plan.order.front() != KeyBackend::X11)
        line += ", which reaches only X11 and XWayland windows";
      if (!plan.why.empty()) line += "; " + plan.why;
      return line + failed;
    }
    failed += std::string("; not ") + key_backend_name(k) + ": " + s.message;
  }
  const std::string no_keys = "no key backend works" + failed;
  b.press = [no_keys](const std::vector<std::string>&, const std::string& op) {
    return Status::Error(op + ": " + no_keys);
  };
  return "Keys: none" + (plan.why.empty() ? "" : " (" + plan.why + ")") + failed;
}

// On Wayland, X grabs reach only XWayland windows: the chords would work
// while an X program has the focus and nowhere else, so the compositor is
// asked through the GlobalShortcuts portal instead.
bool wayland_session(const std::string& session_type, bool wayland_display) {
  return session_type == "wayland" || (session_type.empty() && wayland_display);
}

}  // namespace

Status desktop_init(const DesktopSettings& settings, Desktop& desk) {
  auto b = std::make_shared<LinuxDesktop>();
  // First: a silent bus is then known to everything after, the portal and
  // the media layer alike, and costs its few seconds once.
  if (Status bus = session_bus_check(); !bus) b->bus_silent = bus.message;
  b->open_command = settings.open_command;
  b->suspend_command = settings.suspend_command;
  b->drive_c = settings.drive_c;
  Status display;
  b->x = x_open(display);
  b->no_display = display.message;
  if (b->x) {
    Status owner;
    b->selection = XSelection::start(owner);
    b->no_selection = owner.message;
  }

  Desktop d;
  d.open_target = [b](const std::string& target) {
    return open_with(b->children, b->open_command, target);
  };
  d.keys_note =
      start_keys(*b, plan_keys({settings.keys, env("XDG_SESSION_TYPE"), env("XDG_CURRENT_DESKTOP"),
                                !env("WAYLAND_DISPLAY").empty(), !env("DISPLAY").empty()}));
  d.no_bus = b->bus_silent;
  d.press_key = [b](const std::string& name) { return b->press({name}, "press_key " + name); };
  d.press_hotkey = [b](const std::vector<std::string>& names) {
    return b->press(names, "press_hotkey " + chord_text(names));
  };
  d.clipboard_set = [b](const std::string& text) {
    if (!b->x) return Status::Error("clipboard_set: " + b->no_display);
    if (!b->selection) return Status::Error("clipboard_set: " + b->no_selection);
    return b->selection->set(text);
  };
  d.clipboard_get = [b](std::string& text) {
    text.clear();
    if (!b->x) return Status::Error("clipboard_get: " + b->no_display);
    if (!b->selection) return Status::Error("clipboard_get: " + b->no_selection);
    return x_clipboard_get(*b->x, *b->selection, text);
  };
  d.play_tone = [](int hz, int ms) { return play_sine(hz, ms); };
  d.pause = [b](double seconds) { b->pause(seconds); };
  d.drive_space = [b](const std::string& drive, DriveSpace& out) {
    return statvfs_drive_space(drive, b->drive_c, out);
  };
  d.suspend = [b] {
    if (Status s = b->children.start(b->suspend_command, "suspend"); !s)
      return Status::Error(s.kind, "suspend: " + s.message + " (desktop.suspend_command)");
    return Status::Ok();
  };
  d.watch_hotkeys = wayland_session(env("XDG_SESSION_TYPE"), !env("WAYLAND_DISPLAY").empty())
                        ? portal_watch_hotkeys
                        : x_watch_hotkeys;
  desk = std::move(d);
  return display;
}
