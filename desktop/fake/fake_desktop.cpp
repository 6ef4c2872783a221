/*
 * Records desktop operations as text lines in one list, in call order, so that a test can compare
 * the whole sequence. install() fills the table with lambdas that capture this, so the object must
 * outlive their use and stay at its address. say() and chime() append to the same list, which
 * keeps sound and desktop steps in order.
 */
#include "desktop/fake/fake_desktop.h"

#include <sstream>

namespace {
// Stream formatting keeps lines short: 0.5 gives "0.5", where std::to_string gives "0.500000".
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
}  // namespace

void FakeDesktop::install(Desktop& desk) {
  // The operations that cannot fail are only noted; the others fail when
  // the test asked for it.
  auto note = [this](const std::string& op, const std::string& what) {
    calls.push_back(what.empty() ? op : op + " " + what);
  };
  auto record = [this, note](const std::string& op, const std::string& what) {
    note(op, what);
    // Looked up at each call by the recorded word, such as "key", so failures can be switched
    // after install().
    return failing.count(op) ? Status::Error(op + " failed: " + what) : Status::Ok();
  };
  desk.open_target = [record](const std::string& t) { return record("open", t); };
  desk.press_key = [record](const std::string& k) { return record("key", k); };
  desk.press_hotkey = [record](const std::vector<std::string>& keys) {
    return record("hotkey", chord_text(keys));
  };
  desk.clipboard_set = [this, record](const std::string& text) {
    Status s = record("clipboard_set", text);
    if (s.ok()) clipboard = text;
    return s;
  };
  desk.clipboard_get = [this, record](std::string& text) {
    Status s = record("clipboard_get", "");
    if (s.ok()) text = clipboard;
    return s;
  };
  desk.play_tone = [record](int hz, int ms) {
    return record("tone", std::to_string(hz) + " " + std::to_string(ms));
  };
  desk.pause = [note](double seconds) { note("pause", number(seconds)); };
  desk.drive_space = [this, record](const std::string& drive, DriveSpace& out) {
    Status s = record("drive_space", drive);
    // The parameter hides the member of the same name, hence this->.
    if (s.ok()) out = this->drive;
    return s;
  };
  desk.suspend = [record] { return record("suspend", ""); };
}

void FakeDesktop::say(const std::string& text, const std::string& file) {
  calls.push_back("say " + file + " " + text);
}

void FakeDesktop::chime() { calls.push_back("chime"); }
