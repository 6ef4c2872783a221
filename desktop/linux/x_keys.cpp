#include "desktop/linux/x_keys.h"

#include <algorithm>

#include "desktop/linux/key_table.h"

namespace {

// The keyboard mapping as the server has it now (not Xlib's cached copy,
// which lags behind other clients' changes).
struct Mapping {
  int min = 0, max = 0, per = 0;
  KeySym* syms = nullptr;
  explicit Mapping(Display* dpy) {
    XDisplayKeycodes(dpy, &min, &max);
    syms = XGetKeyboardMapping(dpy, KeyCode(min), max - min + 1, &per);
  }
  ~Mapping() {
    if (syms) XFree(syms);
  }
  KeySym at(int code, int level) const { return syms[(code - min) * per + level]; }
  bool unused(int code) const {
    for (int l = 0; l < per; ++l)
      if (at(code, l) != NoSymbol) return false;
    return true;
  }
};

// The keycode that gives `sym` without modifiers, or 0.
KeyCode plain_keycode(const Mapping& m, KeySym sym) {
  if (!m.syms) return 0;
  for (int code = m.min; code <= m.max; ++code)
    if (m.at(code, 0) == sym) return KeyCode(code);
  return 0;
}

// Lends a keycode without keysyms to `sym`, as xdotool does. Returns 0 when
// none is free.
KeyCode lend_spare(XSession& x, const Mapping& m, KeySym sym) {
  if (!m.syms) return 0;
  for (int code = m.max; code >= m.min; --code) {
    if (!m.unused(code)) continue;
    bool taken = std::any_of(x.spares.begin(), x.spares.end(),
                             [&](const SpareKey& s) { return s.code == code; });
    if (taken) continue;  // lent earlier in this chord, after the mapping was read
    XErrorTrap trap(x.dpy);
    KeySym list[] = {sym, sym};
    XChangeKeyboardMapping(x.dpy, code, 2, list, 1);
    x.spares.push_back({KeyCode(code), sym, XClock::now()});
    return KeyCode(code);
  }
  return 0;
}

}  // namespace

KeySym keysym_of(const std::string& name) {
  const LinuxKey* k = linux_key(name);
  return k ? k->sym : NoSymbol;
}

Status x_press_keys(XSession& x, const std::vector<std::string>& names, const std::string& op) {
  if (names.empty()) return Status::Error(op + ": no key given");
  if (!x.has_xtest) return Status::Error(op + ": the X server has no XTEST extension");
  std::vector<KeySym> syms;
  for (const std::string& name : names) {
    KeySym sym = keysym_of(name);
    if (sym == NoSymbol) return Status::Error(op + ": unknown key name \"" + name + "\"");
    syms.push_back(sym);
  }
  // Keycodes lent to earlier presses go back first, so that keys sent back
  // to back without a pause between them never use up the spare ones.
  x_restore_spares(x, kSpareGrace);
  std::vector<KeyCode> codes;
  {
    Mapping mapping(x.dpy);
    for (KeySym sym : syms) {
      KeyCode code = plain_keycode(mapping, sym);
      if (code == 0) {
        auto lent = std::find_if(x.spares.begin(), x.spares.end(),
                                 [&](const SpareKey& s) { return s.sym == sym; });
        code = lent != x.spares.end() ? lent->code : lend_spare(x, mapping, sym);
      }
      if (code == 0)
        return Status::Error(op + ": the keyboard has no key for " + XKeysymToString(sym) +
                             " and no spare keycode");
      for (SpareKey& s : x.spares)
        if (s.code == code) s.used = XClock::now();
      codes.push_back(code);
    }
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(x.dpy, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(x.dpy, *it, False, CurrentTime);
  XSync(x.dpy, False);
  return Status::Ok();
}

void x_restore_spares(XSession& x, XClock::duration older_than) {
  auto now = XClock::now();
  auto kept = std::remove_if(x.spares.begin(), x.spares.end(), [&](const SpareKey& s) {
    if (now - s.used < older_than) return false;
    XErrorTrap trap(x.dpy);
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(x.dpy, s.code, 1, &none, 1);
    return true;
  });
  x.spares.erase(kept, x.spares.end());
}
