/*
 * Routes each desktop request to the function held in the Desktop table the caller passes in,
 * keeping no state of its own. Operations that return a Status go through call(), which checks the
 * slot before using it. pause() has no Status to return, so an empty slot there means a fallback
 * wait instead of an error.
 */
#include "desktop/desktop.h"

#include <cctype>
#include <utility>

#include "base/console_text.h"
#include "base/stop_request.h"

namespace {

// An operation the backend left empty is one it cannot serve.
template <class Fn, class... Args>
Status call(const Fn& fn, const std::string& what, Args&&... args) {
  // Invoking an empty std::function would throw, and these operations report by Status.
  if (!fn) return Status::Unsupported(what + ": unsupported on this desktop");
  return fn(std::forward<Args>(args)...);
}

// The cast matters where char is signed: a UTF-8 byte would be negative, which std::isalpha does
// not accept.
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool is_url(std::string_view target) {
  const std::size_t colon = target.find("://");
  if (colon == std::string_view::npos || colon < 2 || !is_alpha(target[0])) return false;
  for (char c : target.substr(0, colon))
    if (!is_alnum(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

std::string chord_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : "+") + n;
  return text;
}

// Overwriting the table destroys the stored functions with their captures; later operations then
// report unsupported.
void desktop_shutdown(Desktop& desk) { desk = Desktop{}; }

Status open_target(const Desktop& desk, const std::string& target) {
  return call(desk.open_target, "open \"" + visible_text(target) + "\"", target);
}

Status press_key(const Desktop& desk, const std::string& name) {
  return call(desk.press_key, "press_key " + name, name);
}

Status press_hotkey(const Desktop& desk, const std::vector<std::string>& names) {
  return call(desk.press_hotkey, "press_hotkey", names);
}

Status clipboard_set(const Desktop& desk, const std::string& text) {
  return call(desk.clipboard_set, "clipboard_set", text);
}

Status clipboard_get(const Desktop& desk, std::string& text) {
  return call(desk.clipboard_get, "clipboard_get", text);
}

Status play_tone(const Desktop& desk, int frequency_hz, int duration_ms) {
  return call(desk.play_tone, "play_tone", frequency_hz, duration_ms);
}

Status drive_space(const Desktop& desk, const std::string& drive, DriveSpace& out) {
  return call(desk.drive_space, "drive_space", drive, out);
}

void pause(const Desktop& desk, double seconds) {
  if (desk.pause)
    desk.pause(seconds);
  else
    sleep_unless_stopped(seconds);
}
