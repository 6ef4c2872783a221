#include "desktop/linux/x_selection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/os_error.h"
#include "base/stop_request.h"
#include "base/utf8.h"
#include "desktop/linux/x_session.h"

namespace {

constexpr auto kTakeTime = std::chrono::seconds(2);  // for the server's answer to a take

// The largest property value one request can carry, with room for the header.
std::size_t max_property_bytes(Display* dpy) {
  long words = XExtendedMaxRequestSize(dpy);
  if (words == 0) words = XMaxRequestSize(dpy);
  return std::size_t(words) * 4 - 64;
}

}  // namespace

struct XSelection::State {
  Display* dpy = nullptr;  // used by the thread alone once it runs
  Window win = 0;          // never mapped
  XAtoms atoms{};
  int wake_read = -1, wake_write = -1;  // the main thread's knock, and the stop's

  mutable std::mutex mu;
  std::condition_variable taken;  // a take was answered, or the thread ended
  // Guarded by mu:
  bool ended = false;          // the thread no longer runs
  std::uint64_t wanted = 0;    // takes asked for
  std::uint64_t answered = 0;  // takes the server has answered
  std::string wanted_text;     // text of the latest take asked for
  Status answer;               // of the take `answered`
  bool owns = false;           // the clipboard is ours
  Time owned_since = CurrentTime;
  std::string text;  // served while owns

  // The thread's own: the take whose server time is on its way (0: none).
  std::uint64_t asked = 0;

  ~State() {
    if (wake_read >= 0) ::close(wake_read);
    if (wake_write >= 0) ::close(wake_write);
    if (dpy) {
      if (win) XDestroyWindow(dpy, win);
      XCloseDisplay(dpy);
    }
  }

  void knock() const {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write, &b, 1);
  }

  void drain() const {
    char buf[64];
    while (::read(wake_read, buf, sizeof buf) > 0) {
    }
  }

  // Writes the clipboard as `target` into the requester's property.
  bool convert(const std::string& served, Time since, Window requestor, Atom target,
               Atom property) {
    const XAtoms& a = atoms;
    if (target == a.targets) {
      Atom list[] = {a.targets, a.timestamp, a.utf8_string, XA_STRING, a.text};
      XChangeProperty(dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list), sizeof list / sizeof list[0]);
      return true;
    }
    if (target == a.timestamp) {
      long t = long(since);
      XChangeProperty(dpy, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&t), 1);
      return true;
    }
    std::string data;
    Atom type;
    if (target == a.utf8_string || target == a.text) {
      data = served;
      type = a.utf8_string;
    } else if (target == XA_STRING) {
      // ISO Latin-1 for requesters that ask for STRING; characters outside
      // it become "?", as other owners do.
      data = utf8_to_latin1(served);
      type = XA_STRING;
    } else {
      return false;
    }
    // Texts beyond one request would need the incremental protocol; spoken
    // phrases never come near that, so such a request is refused instead.
    if (data.size() > max_property_bytes(dpy)) return false;
    XChangeProperty(dpy, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    return true;
  }

  void answer_request(const XSelectionRequestEvent& rq) {
    bool ours;
    Time since;
    std::string served;
    {
      std::lock_guard<std::mutex> lock(mu);
      ours = owns;
      since = owned_since;
      if (ours) served = text;
    }
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = dpy;
    reply.requestor = rq.requestor;
    reply.selection = rq.selection;
    reply.target = rq.target;
    reply.time = rq.time;
    reply.property = None;
    // Clients older than the conventions give no property: the target serves.
    Atom property = rq.property != None ? rq.property : rq.target;
    bool current = rq.time == CurrentTime || rq.time >= since;
    XErrorTrap trap(dpy);  // the requester may be gone already
    if (ours && rq.selection == atoms.clipboard && current &&
        convert(served, since, rq.requestor, rq.target, property))
      reply.property = property;
    XSendEvent(dpy, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  // The server's time arrived for the take in flight: take the selection by
  // the rules, with that time.
  void finish_take(Time now) {
    std::string next;
    std::uint64_t which;
    {
      std::lock_guard<std::mutex> lock(mu);
      next = wanted_text;
      which = wanted;
    }
    XSetSelectionOwner(dpy, atoms.clipboard, win, now);
    const bool got = XGetSelectionOwner(dpy, atoms.clipboard) == win;
    {
      std::lock_guard<std::mutex> lock(mu);
      owns = got;
      if (got) {
        owned_since = now;
        text = std::move(next);
      } else {
        text.clear();
      }
      answered = which;
      answer = got ? Status::Ok()
                   : Status::Error(
                         "clipboard_set: the X server did not give this program the clipboard");
    }
    asked = 0;
    taken.notify_all();
  }

  void handle(const XEvent& ev) {
    switch (ev.type) {
      case SelectionRequest:
        answer_request(ev.xselectionrequest);
        break;
      case SelectionClear:
        if (ev.xselectionclear.window == win && ev.xselectionclear.selection == atoms.clipboard) {
          std::lock_guard<std::mutex> lock(mu);
          owns = false;
          text.clear();
        }
        break;
      case PropertyNotify:
        if (asked && ev.xproperty.window == win && ev.xproperty.atom == atoms.clock)
          finish_take(ev.xproperty.time);
        break;
      default:
        break;
    }
  }

  void run(const std::stop_token& stop) {
    // Every X call of this thread is about other programs' windows, which may
    // vanish at any moment: their errors are no reason to end the program.
    XErrorTrap trap(dpy);
    const int stop_fd = stop_request_fd();
    while (!stop.stop_requested()) {
      while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        handle(ev);
      }
      bool ask = false;
      {
        std::lock_guard<std::mutex> lock(mu);
        // The answer takes the latest text, so one question serves any
        // newer take that comes while it is on its way.
        ask = wanted != answered && asked == 0;
        if (ask) asked = wanted;
      }
      // A stop request ends the thread too: the program is about to end.
      if (stop_requested()) break;
      if (ask) {
        // Appending nothing to a property of our own window changes nothing
        // but makes the server send a PropertyNotify stamped with its time.
        XChangeProperty(dpy, win, atoms.clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
      }
      XFlush(dpy);
      if (XPending(dpy) > 0) continue;
      pollfd p[3] = {
          {ConnectionNumber(dpy), POLLIN, 0}, {wake_read, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(p, stop_fd < 0 ? 2 : 3, -1) < 0 && errno != EINTR) break;
      if (p[1].revents & POLLIN) drain();
      if (p[0].revents & (POLLHUP | POLLERR)) break;
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      ended = true;
      owns = false;
    }
    taken.notify_all();
  }
};

std::unique_ptr<XSelection> XSelection::start(Status& why) {
  auto t = std::make_unique<State>();
  t->dpy = XOpenDisplay(nullptr);
  if (!t->dpy) {
    why = Status::Error("clipboard: cannot open a second connection to the X display");
    return nullptr;
  }
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  t->win = XCreateWindow(t->dpy, DefaultRootWindow(t->dpy), -10, -10, 1, 1, 0, CopyFromParent,
                         InputOnly, CopyFromParent, CWEventMask, &attrs);
  t->atoms = x_atoms(t->dpy);
  XSync(t->dpy, False);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = os_error("clipboard: cannot make a pipe", errno);
    return nullptr;
  }
  t->wake_read = ends[0];
  t->wake_write = ends[1];
  State* state = t.get();
  std::unique_ptr<XSelection> owner(new XSelection(std::move(t)));
  try {
    // The stop knocks like the main thread: the loop then sees it.
    owner->thread_.start([state](std::stop_token stop) { state->run(stop); },
                         [state] { state->knock(); });
  } catch (const std::system_error& e) {
    why = Status::Error(std::string("clipboard: cannot start its thread: ") + e.what());
    return nullptr;
  }
  why = Status::Ok();
  return owner;
}

XSelection::XSelection(std::unique_ptr<State> s) : s_(std::move(s)) {}

XSelection::~XSelection() = default;

Status XSelection::set(const std::string& text) {
  std::unique_lock<std::mutex> lock(s_->mu);
  if (s_->ended) return Status::Stopped("clipboard_set: the program is ending");
  const std::uint64_t mine = ++s_->wanted;
  s_->wanted_text = text;
  s_->knock();
  const bool done =
      s_->taken.wait_for(lock, kTakeTime, [&] { return s_->answered >= mine || s_->ended; });
  if (s_->answered >= mine) return s_->answer;
  if (!done) return Status::Error("clipboard_set: the X server did not answer within 2 s");
  return Status::Stopped("clipboard_set: the program is ending");
}

std::optional<std::string> XSelection::owned_text() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  if (!s_->owns) return std::nullopt;
  return s_->text;
}

unsigned long XSelection::window() const { return s_->win; }
