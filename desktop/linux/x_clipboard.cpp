#include "desktop/linux/x_clipboard.h"

#include <climits>

#include "base/utf8.h"

namespace {

constexpr auto kAnswerTime = std::chrono::seconds(1);  // per reply of the other program
constexpr std::size_t kMaxText = 64u << 20;            // bytes accepted from another program

// The largest property value one request can carry, with room for the header.
std::size_t max_property_bytes(Display* dpy) {
  long words = XExtendedMaxRequestSize(dpy);
  if (words == 0) words = XMaxRequestSize(dpy);
  return std::size_t(words) * 4 - 64;
}

// Writes our clipboard as `target` into the requester's property.
bool convert(XSession& x, Window requestor, Atom target, Atom property) {
  const XAtoms& a = x.atoms;
  if (target == a.targets) {
    Atom list[] = {a.targets, a.timestamp, a.utf8_string, XA_STRING, a.text};
    XChangeProperty(x.dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list), sizeof list / sizeof list[0]);
    return true;
  }
  if (target == a.timestamp) {
    long t = long(x.owned_since);
    XChangeProperty(x.dpy, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&t), 1);
    return true;
  }
  std::string data;
  Atom type;
  if (target == a.utf8_string || target == a.text) {
    data = x.clipboard_text;
    type = a.utf8_string;
  } else if (target == XA_STRING) {
    // ISO Latin-1 for requesters that ask for STRING; characters outside
    // it become "?", as other owners do.
    data = utf8_to_latin1(x.clipboard_text);
    type = XA_STRING;
  } else {
    return false;
  }
  // Texts beyond one request would need the incremental protocol; spoken
  // phrases never come near that, so such a request is refused instead.
  if (data.size() > max_property_bytes(x.dpy)) return false;
  XChangeProperty(x.dpy, requestor, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  return true;
}

// Reads and deletes a property of our window; false when it is missing.
bool take_property(XSession& x, Atom& type, std::string& data) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(x.dpy, x.win, x.atoms.transfer, 0, LONG_MAX / 4, True, AnyPropertyType,
                         &type, &format, &count, &after, &bytes) != Success)
    return false;
  std::size_t size = format == 8    ? count
                     : format == 16 ? count * sizeof(short)
                                    : count * sizeof(long);
  data.assign(reinterpret_cast<char*>(bytes), bytes ? size : 0);
  if (bytes) XFree(bytes);
  return type != None;
}

// The incremental protocol: the owner sends chunks, each one after we
// deleted the previous; an empty chunk ends the text.
Status read_incremental(XSession& x, std::string& text) {
  text.clear();
  for (;;) {
    bool arrived = x_wait_until(x, XClock::now() + kAnswerTime, [&](const XEvent& ev) {
      return ev.type == PropertyNotify && ev.xproperty.window == x.win &&
             ev.xproperty.atom == x.atoms.transfer && ev.xproperty.state == PropertyNewValue;
    });
    if (!arrived) return Status::Error("clipboard_get: the clipboard's owner stopped sending");
    Atom type;
    std::string chunk;
    if (!take_property(x, type, chunk)) continue;
    if (chunk.empty()) return Status::Ok();
    if (text.size() + chunk.size() > kMaxText)
      return Status::Error("clipboard_get: the clipboard's text is too large");
    text += chunk;
  }
}

}  // namespace

bool x_clipboard_event(XSession& x, const XEvent& ev) {
  if (ev.type == SelectionClear && ev.xselectionclear.window == x.win &&
      ev.xselectionclear.selection == x.atoms.clipboard) {
    x.owns_clipboard = false;
    x.clipboard_text.clear();
    return true;
  }
  if (ev.type != SelectionRequest) return false;
  const XSelectionRequestEvent& rq = ev.xselectionrequest;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = x.dpy;
  reply.requestor = rq.requestor;
  reply.selection = rq.selection;
  reply.target = rq.target;
  reply.time = rq.time;
  reply.property = None;
  // Clients older than the conventions give no property: the target serves.
  Atom property = rq.property != None ? rq.property : rq.target;
  bool current = rq.time == CurrentTime || rq.time >= x.owned_since;
  XErrorTrap trap(x.dpy);  // the requester may be gone already
  if (x.owns_clipboard && rq.selection == x.atoms.clipboard && current &&
      convert(x, rq.requestor, rq.target, property))
    reply.property = property;
  XSendEvent(x.dpy, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  return true;
}

Status x_clipboard_set(XSession& x, const std::string& text) {
  Time now = x_server_time(x);
  XSetSelectionOwner(x.dpy, x.atoms.clipboard, x.win, now);
  if (XGetSelectionOwner(x.dpy, x.atoms.clipboard) != x.win)
    return Status::Error("clipboard_set: the X server did not give this program the clipboard");
  x.owns_clipboard = true;
  x.owned_since = now;
  x.clipboard_text = text;
  return Status::Ok();
}

Status x_clipboard_get(XSession& x, std::string& text) {
  text.clear();
  Window owner = XGetSelectionOwner(x.dpy, x.atoms.clipboard);
  if (owner == None) return Status::Ok();
  if (owner == x.win && x.owns_clipboard) {
    text = x.clipboard_text;
    return Status::Ok();
  }
  for (Atom target : {x.atoms.utf8_string, Atom(XA_STRING)}) {
    XDeleteProperty(x.dpy, x.win, x.atoms.transfer);
    XConvertSelection(x.dpy, x.atoms.clipboard, target, x.atoms.transfer, x.win, CurrentTime);
    Atom answered = None;
    bool replied = x_wait_until(x, XClock::now() + kAnswerTime, [&](const XEvent& ev) {
      if (ev.type != SelectionNotify || ev.xselection.requestor != x.win ||
          ev.xselection.selection != x.atoms.clipboard)
        return false;
      answered = ev.xselection.property;
      return true;
    });
    if (!replied)
      return Status::Error("clipboard_get: the clipboard's owner did not answer within 1 s");
    if (answered == None) continue;  // it has no text of this kind
    Atom type = None;
    std::string data;
    if (!take_property(x, type, data)) continue;
    if (type == x.atoms.incr) {
      if (Status s = read_incremental(x, data); !s) return s;
    }
    text = target == XA_STRING ? latin1_to_utf8(data) : data;
    return Status::Ok();
  }
  return Status::Ok();
}
