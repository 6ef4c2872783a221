#pragma once
// The backend's own connection to the X display: a hidden window that owns
// the clipboard, the atoms it needs, and the event loop that answers other
// programs while this one waits. Used from the main thread only.
#include "desktop/linux/xlib.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

using XClock = std::chrono::steady_clock;

struct XAtoms {
  Atom clipboard, utf8_string, text, targets, timestamp, incr, atom_pair;
  Atom transfer;  // property our window receives the clipboard's text in
  Atom clock;     // property touched to learn the server's time
};

// A keycode that had no keysym, lent to one the layout lacks.
struct SpareKey {
  KeyCode code;
  KeySym sym;
  XClock::time_point used;  // the last press through it
};

struct XSession {
  Display* dpy = nullptr;
  Window win = 0;  // never mapped
  XAtoms atoms{};
  bool has_xtest = false;

  // The clipboard while this program owns it.
  bool owns_clipboard = false;
  Time owned_since = CurrentTime;
  std::string clipboard_text;  // UTF-8

  std::vector<SpareKey> spares;

  ~XSession();
};

// Connects to $DISPLAY. Returns nothing, with the reason in `why`, when no
// display can be reached.
std::unique_ptr<XSession> x_open(Status& why);

// Handles the display's events (clipboard requests, mapping changes) until
// `wanted` accepts one or the deadline passes; true when it was accepted.
// Sleeps in poll() on the connection, never spins.
bool x_wait_until(XSession& x, XClock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted);

// A real sleep of `seconds` with the clipboard served; 0 only answers what
// is already waiting.
void x_pause(XSession& x, double seconds);

// The server's current time, for taking a selection by the rules.
Time x_server_time(XSession& x);

// Installs an error handler that ignores X errors until destroyed, then
// flushes the connection and puts the previous handler back. Errors from
// other clients' windows (one that vanished before we answered it) must not
// end the program, which is what Xlib's default handler does.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* dpy);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  Display* dpy_;
  int (*previous_)(Display*, XErrorEvent*);
};

// Hooks of the clipboard and key files into the event loop.
bool x_clipboard_event(XSession& x, const XEvent& ev);  // true when handled
void x_restore_spares(XSession& x, XClock::duration older_than);
