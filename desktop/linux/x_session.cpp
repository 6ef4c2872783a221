#include "desktop/linux/x_session.h"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "base/stop_request.h"

namespace {

int ignore_error(Display*, XErrorEvent*) { return 0; }

// How long a lent keycode keeps its keysym after the last press, so that
// slow clients still read the right keysym for events already sent.
constexpr auto kSpareGrace = std::chrono::milliseconds(500);

}  // namespace

XErrorTrap::XErrorTrap(Display* dpy) : dpy_(dpy), previous_(XSetErrorHandler(ignore_error)) {}

XErrorTrap::~XErrorTrap() {
  XSync(dpy_, False);
  XSetErrorHandler(previous_);
}

XSession::~XSession() {
  if (!dpy) return;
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
  XAtoms& a = x->atoms;
  a.clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  a.utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
  a.text = XInternAtom(dpy, "TEXT", False);
  a.targets = XInternAtom(dpy, "TARGETS", False);
  a.timestamp = XInternAtom(dpy, "TIMESTAMP", False);
  a.incr = XInternAtom(dpy, "INCR", False);
  a.atom_pair = XInternAtom(dpy, "ATOM_PAIR", False);
  a.transfer = XInternAtom(dpy, "MERU_CLIPBOARD", False);
  a.clock = XInternAtom(dpy, "MERU_CLOCK", False);
  int event_base, error_base, major, minor;
  x->has_xtest = XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor);
  XSync(dpy, False);
  why = Status::Ok();
  return x;
}

bool x_wait_until(XSession& x, XClock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted) {
  for (;;) {
    while (XPending(x.dpy) > 0) {
      XEvent ev;
      XNextEvent(x.dpy, &ev);
      if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        continue;
      }
      if (x_clipboard_event(x, ev)) continue;
      if (wanted && wanted(ev)) return true;
    }
    // A stop request ends every wait: the program is about to end.
    if (stop_requested()) return false;
    auto left = deadline - XClock::now();
    if (left <= XClock::duration::zero()) return false;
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

void x_pause(XSession& x, double seconds) {
  if (!(seconds > 0)) seconds = 0;
  auto deadline = XClock::now() + std::chrono::duration_cast<XClock::duration>(
                                      std::chrono::duration<double>(seconds));
  x_wait_until(x, deadline, nullptr);
  x_restore_spares(x, kSpareGrace);
}

Time x_server_time(XSession& x) {
  // Appending nothing to a property of our own window changes nothing but
  // makes the server send a PropertyNotify stamped with its time.
  XChangeProperty(x.dpy, x.win, x.atoms.clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
  Time t = CurrentTime;
  x_wait_until(x, XClock::now() + std::chrono::seconds(1), [&](const XEvent& ev) {
    if (ev.type != PropertyNotify || ev.xproperty.window != x.win ||
        ev.xproperty.atom != x.atoms.clock)
      return false;
    t = ev.xproperty.time;
    return true;
  });
  return t;
}
