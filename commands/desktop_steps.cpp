#include "commands/desktop_steps.h"

#include "base/log.h"
#include "core/activity.h"
#include "core/state.h"
#include "desktop/desktop.h"

namespace {

void report(const AppState& st, const Status& s) {
  if (s.ok()) return;
  log_line(s.message);
  report_command_error(st, s.message);
}

}  // namespace

void open_target(AppState& st, const std::string& target) {
  report(st, open_target(st.desk, target));
}

void press_key(AppState& st, const std::string& name) { report(st, press_key(st.desk, name)); }

void press_hotkey(AppState& st, const std::vector<std::string>& names) {
  report(st, press_hotkey(st.desk, names));
}

void clipboard_set(AppState& st, const std::string& text) {
  report(st, clipboard_set(st.desk, text));
}

std::string clipboard_get(AppState& st) {
  std::string text;
  report(st, clipboard_get(st.desk, text));
  return text;
}

void play_tone(AppState& st, int frequency_hz, int duration_ms) {
  report(st, play_tone(st.desk, frequency_hz, duration_ms));
}

void pause(AppState& st, double seconds) { pause(st.desk, seconds); }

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
