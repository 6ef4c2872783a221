/*
 * Fetches the clipboard by asking its owner to convert the selection into a property of our
 * window, then reading that property. x_clipboard_get tries UTF-8 first and Latin-1 second. A
 * reply of type INCR hands over to read_incremental, which collects the text in chunks. Both paths
 * read through take_property, whose deletion of the property also tells an incremental owner to
 * continue.
 */
#include "desktop/linux/x_clipboard.h"

#include <climits>

#include "base/utf8.h"

namespace {

constexpr auto kAnswerTime = std::chrono::seconds(1);  // per reply of the other program
constexpr std::size_t kMaxText = 64u << 20;            // bytes accepted from another program

// Reads and deletes a property of our window; false when it is missing.
bool take_property(XSession& x, Atom& type, std::string& data) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(x.dpy, x.win, x.atoms.transfer, 0, LONG_MAX / 4, True, AnyPropertyType,
                         &type, &format, &count, &after, &bytes) != Success)
    return false;
  // Xlib returns 32-bit items as an array of long, so where long has 8 bytes, 3 items take 24
  // bytes, not 12.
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
    // The deadline is renewed for each chunk, so a long text may take more than a second in total.
    bool arrived = x_wait_until(x, XClock::now() + kAnswerTime, [&](const XEvent& ev) {
      // Our own deletions raise PropertyNotify too, with state PropertyDelete; only a new value is
      // a chunk.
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

Status x_clipboard_get(XSession& x, const XSelection& ours, std::string& text) {
  text.clear();
  Window owner = XGetSelectionOwner(x.dpy, x.atoms.clipboard);
  if (owner == None) return Status::Ok();
  // Our own text needs no round trip. If ownership is lost between the two checks, owned_text
  // gives nothing and the ordinary request below follows.
  if (owner == ours.window()) {
    if (std::optional<std::string> own = ours.owned_text()) {
      text = std::move(*own);
      return Status::Ok();
    }
  }
  for (Atom target : {x.atoms.utf8_string, Atom(XA_STRING)}) {
    // Clears any leftover of an earlier transfer, so that it cannot be taken for this answer.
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
    // This property only announces the transfer; taking it above was the signal to start, and
    // read_incremental replaces `data` with the real text.
    if (type == x.atoms.incr) {
      if (Status s = read_incremental(x, data); !s) return s;
    }
    text = target == XA_STRING ? latin1_to_utf8(data) : data;
    return Status::Ok();
  }
  return Status::Ok();
}
