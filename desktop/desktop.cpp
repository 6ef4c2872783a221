#include "desktop/desktop.h"

#include <algorithm>

#include "base/console_text.h"
#include "base/log.h"
#include "base/stop_request.h"
#include "core/activity.h"
#include "core/state.h"

namespace {

// An operation the backend left empty is one it cannot serve.
template <class Fn, class... Args>
Status call(const Fn& fn, const std::string& what, Args&&... args) {
  if (!fn) return Status::Error(what + ": unsupported on this desktop");
  return fn(std::forward<Args>(args)...);
}

// The failure's line goes to the console and, as the error of the command
// that ran the operation, to the status area. (The desktop sits below the
// core layer: it uses the renderer's slot in AppState, not core's functions.)
void report(const AppState& st, const Status& s) {
  if (s.ok()) return;
  log_line(s.message);
  if (st.on_activity) st.on_activity({Activity::Kind::CommandFailed, s.message});
}

}  // namespace

void open_target(AppState& st, const std::string& target) {
  report(st, call(st.desk.open_target, "open \"" + visible_text(target) + "\"", target));
}

void press_key(AppState& st, const std::string& name) {
  report(st, call(st.desk.press_key, "press_key " + name, name));
}

void press_hotkey(AppState& st, const std::vector<std::string>& names) {
  report(st, call(st.desk.press_hotkey, "press_hotkey", names));
}

void clipboard_set(AppState& st, const std::string& text) {
  report(st, call(st.desk.clipboard_set, "clipboard_set", text));
}

std::string clipboard_get(AppState& st) {
  std::string text;
  report(st, call(st.desk.clipboard_get, "clipboard_get", text));
  return text;
}

void play_tone(AppState& st, int frequency_hz, int duration_ms) {
  report(st, call(st.desk.play_tone, "play_tone", frequency_hz, duration_ms));
}

void pause(AppState& st, double seconds) {
  if (st.desk.pause)
    st.desk.pause(seconds);
  else
    sleep_unless_stopped(seconds);
}

Status drive_space(AppState& st, const std::string& drive, DriveSpace& out) {
  return call(st.desk.drive_space, "drive_space", drive, out);
}

void standby(AppState& st) {
  log_line("sleep");
  if (st.desk.suspend) {
    // Win+X, U, S would type letters into the foreground application on a
    // desktop without that power menu; the sleep action replaces them, after
    // the same one-second pause as before the last key.
    pause(st, 1);
    report(st, st.desk.suspend());
    return;
  }
  press_hotkey(st, {"win", "x"});
  press_key(st, "u");
  pause(st, 1);
  press_key(st, "s");
}

void copy_to_clipboard(AppState& st, const std::string& text) {
  clipboard_set(st, text);
  log_line("已複製到剪貼簿: " + text);
}

std::string paste_from_clipboard(AppState& st) {
  std::string text = clipboard_get(st);
  press_hotkey(st, {"ctrl", "v"});
  return text;
}
