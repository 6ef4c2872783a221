// The Linux (X11) desktop backend: opening items through the configured
// launcher, keys and clipboard on the X display, the tone through the
// mixer, drive space through statvfs, sleep through the suspend command.
#include <memory>

#include "base/stop_request.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/linux/drive_space.h"
#include "desktop/linux/open_target.h"
#include "desktop/linux/spawn.h"
#include "desktop/linux/x_clipboard.h"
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
  std::vector<std::string> open_command;
  std::vector<std::string> suspend_command;
  std::string drive_c;

  void pause(double seconds) {
    sleep_unless_stopped(seconds);
    if (x) x_restore_spares(*x, kSpareGrace);
  }
};

std::string chord_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : "+") + n;
  return text;
}

}  // namespace

Status desktop_init(AppState& st) {
  auto b = std::make_shared<LinuxDesktop>();
  b->open_command = st.settings.open_command;
  b->suspend_command = st.settings.suspend_command;
  b->drive_c = st.settings.drive_c;
  Status display;
  b->x = x_open(display);
  b->no_display = display.message;
  if (b->x) {
    Status owner;
    b->selection = XSelection::start(owner);
    b->no_selection = owner.message;
  }

  Desktop d;
  d.open_target = [b](const std::string& target) { return open_with(b->open_command, target); };
  d.press_key = [b](const std::string& name) {
    if (!b->x) return Status::Error("press_key " + name + ": " + b->no_display);
    return x_press_keys(*b->x, {name}, "press_key " + name);
  };
  d.press_hotkey = [b](const std::vector<std::string>& names) {
    const std::string op = "press_hotkey " + chord_text(names);
    if (!b->x) return Status::Error(op + ": " + b->no_display);
    return x_press_keys(*b->x, names, op);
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
    if (Status s = spawn_detached(b->suspend_command, "suspend"); !s)
      return Status::Error("suspend: " + s.message + " (desktop.suspend_command)");
    return Status::Ok();
  };
  st.desk = std::move(d);
  return display;
}

void desktop_shutdown(AppState& st) { st.desk = Desktop{}; }
