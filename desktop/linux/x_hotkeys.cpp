#include "desktop/linux/x_hotkeys.h"

#include "base/posix/stop_pipe.h"
#include "base/stoppable_thread.h"
#include "desktop/linux/x_session.h"
#include "desktop/linux/xlib.h"

namespace {

// The keysyms of the named keys a chord may end in; one printable
// character is its own keysym (Latin-1 keysyms are the characters' codes).
struct NamedKeysym {
  const char* name;
  KeySym sym;
};
constexpr NamedKeysym kNamedKeysyms[] = {
    {"space", XK_space},   {"escape", XK_Escape}, {"return", XK_Return},
    {"enter", XK_Return},  {"tab", XK_Tab},       {"backspace", XK_BackSpace},
    {"delete", XK_Delete}, {"insert", XK_Insert}, {"home", XK_Home},
    {"end", XK_End},       {"pageup", XK_Prior},  {"pagedown", XK_Next},
    {"up", XK_Up},         {"down", XK_Down},     {"left", XK_Left},
    {"right", XK_Right},   {"f1", XK_F1},         {"f2", XK_F2},
    {"f3", XK_F3},         {"f4", XK_F4},         {"f5", XK_F5},
    {"f6", XK_F6},         {"f7", XK_F7},         {"f8", XK_F8},
    {"f9", XK_F9},         {"f10", XK_F10},       {"f11", XK_F11},
    {"f12", XK_F12},
};

unsigned chord_mask(const HotkeyChord& c) {
  return (c.ctrl ? ControlMask : 0) | (c.alt ? Mod1Mask : 0) | (c.shift ? ShiftMask : 0) |
         (c.win ? Mod4Mask : 0);
}

// The modifier bit Num Lock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* dpy) {
  const KeyCode num_lock = XKeysymToKeycode(dpy, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(dpy);
  unsigned mask = 0;
  if (map && num_lock != 0)
    for (int m = 0; m < 8 && !mask; ++m)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[m * map->max_keypermod + k] == num_lock) mask = 1u << m;
  if (map) XFreeModifiermap(map);
  return mask;
}

struct Grab {
  KeyCode code;
  unsigned mask;  // the chord's modifiers, without the lock keys
};

class XHotkeys final : public HotkeyWatch {
 public:
  XHotkeys(Display* dpy, std::vector<Grab> grabs, unsigned locks, HotkeyPressed pressed)
      : dpy_(dpy), grabs_(std::move(grabs)), locks_(locks), pressed_(std::move(pressed)) {}

  Status start() {
    if (Status s = stop_.open("the hotkeys"); !s) return s;
    try {
      thread_.start([this](std::stop_token stop) { run(stop); }, [this] { stop_.stop(); });
    } catch (const std::system_error& e) {
      return Status::Error(std::string("hotkeys: cannot start their thread: ") + e.what());
    }
    return Status::Ok();
  }

  ~XHotkeys() override {
    thread_.stop();
    // Closing the connection gives every grab back.
    XCloseDisplay(dpy_);
  }

 private:
  void run(const std::stop_token& stop) {
    XErrorTrap trap(dpy_);
    std::vector<bool> held(grabs_.size(), false);
    while (!stop.stop_requested()) {
      while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == MappingNotify) {
          XRefreshKeyboardMapping(&ev.xmapping);
          continue;
        }
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        const unsigned mask = ev.xkey.state & ~locks_ & 0xff;
        for (std::size_t i = 0; i < grabs_.size(); ++i) {
          if (grabs_[i].code != ev.xkey.keycode) continue;
          // The modifiers may be let go before the key: its release ends
          // the press whatever they are by then.
          if (ev.type == KeyRelease) {
            held[i] = false;
            continue;
          }
          if (grabs_[i].mask != mask) continue;
          // A key held down repeats its press; one press is one command.
          if (!held[i]) pressed_(i);
          held[i] = true;
        }
      }
      const StopPipe::Woken w = stop_.wait(ConnectionNumber(dpy_), POLLIN);
      if (w.stopped || w.failed || (w.revents & (POLLHUP | POLLERR))) break;
    }
  }

  Display* dpy_;
  std::vector<Grab> grabs_;  // by chord index; code 0: not taken
  unsigned locks_;           // Caps Lock's and Num Lock's bits, ignored in presses
  HotkeyPressed pressed_;
  StopPipe stop_;
  StoppableThread thread_;  // last: stopped before the rest goes
};

}  // namespace

KeySym hotkey_keysym(const std::string& key) {
  if (key.size() == 1) return static_cast<KeySym>(static_cast<unsigned char>(key[0]));
  for (const NamedKeysym& k : kNamedKeysyms)
    if (key == k.name) return k.sym;
  return NoSymbol;
}

std::unique_ptr<HotkeyWatch> x_watch_hotkeys(const std::vector<HotkeyChord>& chords,
                                             HotkeyPressed pressed,
                                             std::vector<std::string>& refused) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    refused.push_back("hotkeys: no X display, so the [hotkeys] rows are not taken");
    return nullptr;
  }
  // Without this the server sends a release before each repeated press, and
  // a held chord would run its row again and again.
  XkbSetDetectableAutoRepeat(dpy, True, nullptr);
  const Window root = DefaultRootWindow(dpy);
  const unsigned num_lock = num_lock_mask(dpy);
  const unsigned locks = LockMask | num_lock;
  const unsigned variants[] = {0, LockMask, num_lock, LockMask | num_lock};
  std::vector<Grab> grabs;
  {
    XErrorTrap trap(dpy);
    for (const HotkeyChord& chord : chords) {
      const std::string name = hotkey_chord_text(chord);
      const KeySym sym = hotkey_keysym(chord.key);
      const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
      const unsigned mask = chord_mask(chord);
      if (code == 0) {
        refused.push_back("hotkey " + name + ": the keyboard has no key for it; not taken");
        grabs.push_back({0, mask});
        continue;
      }
      for (unsigned v : variants)
        XGrabKey(dpy, code, mask | v, root, True, GrabModeAsync, GrabModeAsync);
      if (const unsigned char error = trap.take_error(); error != 0) {
        for (unsigned v : variants) XUngrabKey(dpy, code, mask | v, root);
        trap.take_error();
        refused.push_back(error == BadAccess
                              ? "hotkey " + name + " is held by another program; not taken"
                              : "hotkey " + name + ": the X server refused it; not taken");
        grabs.push_back({0, mask});
        continue;
      }
      grabs.push_back({code, mask});
    }
  }
  auto watch = std::make_unique<XHotkeys>(dpy, std::move(grabs), locks, std::move(pressed));
  if (Status s = watch->start(); !s) {
    refused.push_back(s.message);
    return nullptr;
  }
  return watch;
}
