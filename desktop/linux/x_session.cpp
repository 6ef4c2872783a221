#include "desktop/linux/x_session.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>

#include "base/stop_request.h"

namespace {

thread_local int traps = 0;                  // XErrorTraps alive on this thread
thread_local unsigned char first_error = 0;  // the first error code caught since the last ask
using ErrorHandler = int (*)(Display*, XErrorEvent*);
// Set once; read by whichever thread Xlib calls the handler on.
std::atomic<ErrorHandler> before_traps{nullptr};
std::once_flag trap_handler;

// Xlib calls its error handler on the thread that reads the failing reply.
int trapped_error(Display* dpy, XErrorEvent* e) {
  const ErrorHandler before = before_traps.load();
  if (traps > 0) {
    if (first_error == 0) first_error = e->error_code;
    return 0;
  }
  if (!before) return 0;
  return before(dpy, e);
}

}  // namespace

XErrorTrap::XErrorTrap(Display* dpy) : dpy_(dpy) {
  // Installed once only: a second XSetErrorHandler would return trapped_error itself, and
  // forwarding to that would recurse without end.
  std::call_once(trap_handler, [] { before_traps.store(XSetErrorHandler(trapped_error)); });
  ++traps;
}

unsigned char XErrorTrap::take_error() {
  XSync(dpy_, False);
  const unsigned char code = first_error;
  first_error = 0;
  return code;
}

XErrorTrap::~XErrorTrap() {
  // Errors arrive asynchronously, so the round trip must come before the count drops; otherwise a
  // late one would reach the earlier handler.
  XSync(dpy_, False);
  --traps;
}

XSession::~XSession() {
  if (!dpy) return;
  // Needs the connection still open, so it precedes XCloseDisplay.
  x_restore_spares(*this, XClock::duration::zero());
  if (win) XDestroyWindow(dpy, win);
  XCloseDisplay(dpy);
}

std::unique_ptr<XSession> x_open(Status& why) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    const char* name = XDisplayName(nullptr);
    why = Status::Error(
        std::string("no X display") +
        (name && *name ? std::string(" (cannot open ") + name + ")" : " (DISPLAY is not set)") +
        ": keys and clipboard are unavailable");
    return nullptr;
  }
  auto x = std::make_unique<XSession>();
  x->dpy = dpy;
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  x->win = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attrs);
  x->atoms = x_atoms(dpy);
  int event_base, error_base, major, minor;
  x->has_xtest = XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor);
  XSync(dpy, False);
  why = Status::Ok();
  return x;
}

XAtoms x_atoms(Display* dpy) {
  XAtoms a;
  a.clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  a.utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
  a.text = XInternAtom(dpy, "TEXT", False);
  a.targets = XInternAtom(dpy, "TARGETS", False);
  a.timestamp = XInternAtom(dpy, "TIMESTAMP", False);
  a.incr = XInternAtom(dpy, "INCR", False);
  a.transfer = XInternAtom(dpy, "MERU_CLIPBOARD", False);
  a.clock = XInternAtom(dpy, "MERU_CLOCK", False);
  return a;
}

bool x_wait_until(XSession& x, XClock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted) {
  for (;;) {
    // The queue is drained before poll(), which cannot see events Xlib has already read from the
    // socket. XPending also flushes requests still buffered.
    while (XPending(x.dpy) > 0) {
      XEvent ev;
      XNextEvent(x.dpy, &ev);
      if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        continue;
      }
      // Events that are not accepted are dropped; with an empty `wanted` the call is a plain wait
      // until the deadline.
      if (wanted && wanted(ev)) return true;
    }
    // A stop request ends every wait: the program is about to end.
    if (stop_requested()) return false;
    auto left = deadline - XClock::now();
    if (left <= XClock::duration::zero()) return false;
    // Rounded up: 0.4 ms left becomes 1, where 0 would make poll() return at once and spin.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd pfd[2] = {{ConnectionNumber(x.dpy), POLLIN, 0}, {stop_request_fd(), POLLIN, 0}};
    if (poll(pfd, pfd[1].fd < 0 ? 1 : 2, int(std::min<long long>(ms, INT_MAX))) < 0 &&
        errno != EINTR) {
      // The connection cannot be watched: keep the promised sleep anyway.
      sleep_unless_stopped(std::chrono::duration<double>(deadline - XClock::now()).count());
      return false;
    }
  }
}
