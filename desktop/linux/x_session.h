#pragma once
// The backend's connection to the X display for keys and for reading the
// clipboard: a hidden window that receives what other programs send, and
// the atoms it needs. Used from the main thread only. (The clipboard's
// owner has a connection and a thread of its own: x_selection.h.)
#include "desktop/linux/xlib.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

using XClock = std::chrono::steady_clock;

struct XAtoms {
  Atom clipboard, utf8_string, text, targets, timestamp, incr;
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

  std::vector<SpareKey> spares;

  ~XSession();
};

// Connects to $DISPLAY. Returns nothing, with the reason in `why`, when no
// display can be reached.
std::unique_ptr<XSession> x_open(Status& why);

// The atoms of the clipboard's conventions, interned on `dpy`.
XAtoms x_atoms(Display* dpy);

// Handles the display's events (mapping changes) until `wanted` accepts one
// or the deadline passes; true when it was accepted. Sleeps in poll() on
// the connection, never spins; a stop request ends it.
bool x_wait_until(XSession& x, XClock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted);

// Ignores the X errors of this thread until destroyed, then flushes the
// connection. Errors from other clients' windows (one that vanished before
// we answered it) must not end the program, which is what Xlib's default
// handler does. Xlib has one error handler for the whole process, so the
// handler installed with the first trap asks the trap count of the thread
// whose connection failed, and leaves other threads' errors to the handler
// that was there before.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* dpy);
  ~XErrorTrap();
  // Waits for the server's answers to every request so far and returns the
  // code of the first error among what this thread's traps caught since the
  // last call (BadAccess: a grab another client holds), or 0.
  unsigned char take_error();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  Display* dpy_;
};

// How long a lent keycode keeps its keysym after the last press, so that
// slow clients still read the right keysym for events already sent.
constexpr auto kSpareGrace = std::chrono::milliseconds(500);

// Gives back the keycodes lent to keysyms the layout lacks, once the last
// press through them is older than `older_than`.
void x_restore_spares(XSession& x, XClock::duration older_than);
