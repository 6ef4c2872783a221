// xkeyrec: prints every key event of the X display as one line, "down NAME"
// or "up NAME" (NAME is the keysym's name, e.g. Control_L, v, XF86AudioMute),
// flushed per line. Prints "ready" once the server has started recording, so
// a test can wait for that line before it sends keys.
//
// Keys are recorded with the RECORD extension, so the events are seen
// whichever window has the focus. The keyboard mapping is followed inside
// the recorded stream (core ChangeKeyboardMapping requests of any client),
// so a key sent through a keycode that was remapped only for that moment
// still prints the keysym it had when it was pressed.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Recorder {
  int min_keycode = 0;
  int max_keycode = 0;
  int per_keycode = 0;
  std::vector<KeySym> map;  // (keycode - min_keycode) * per_keycode + level
};

std::uint32_t read32(const unsigned char* p, bool swapped) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if (swapped) v = __builtin_bswap32(v);
  return v;
}

void load_mapping(Display* dpy, Recorder& r) {
  XDisplayKeycodes(dpy, &r.min_keycode, &r.max_keycode);
  int count = r.max_keycode - r.min_keycode + 1;
  KeySym* syms = XGetKeyboardMapping(dpy, r.min_keycode, count, &r.per_keycode);
  r.map.assign(syms, syms + count * r.per_keycode);
  XFree(syms);
}

// A ChangeKeyboardMapping request as recorded: the header, then
// count * per-keycode keysyms of 32 bits.
void apply_change(Recorder& r, const unsigned char* req, std::size_t bytes, bool swapped) {
  if (bytes < sz_xChangeKeyboardMappingReq) return;
  int count = req[1];
  int first = req[4];
  int per = req[5];
  if (bytes < sz_xChangeKeyboardMappingReq + std::size_t(count) * per * 4) return;
  const unsigned char* syms = req + sz_xChangeKeyboardMappingReq;
  for (int i = 0; i < count; ++i) {
    int kc = first + i;
    if (kc < r.min_keycode || kc > r.max_keycode) continue;
    for (int level = 0; level < r.per_keycode; ++level) {
      KeySym s = level < per ? read32(syms + (i * per + level) * 4, swapped) : NoSymbol;
      r.map[(kc - r.min_keycode) * r.per_keycode + level] = s;
    }
  }
}

void on_data(XPointer closure, XRecordInterceptData* d) {
  Recorder& r = *reinterpret_cast<Recorder*>(closure);
  if (d->category == XRecordStartOfData) {
    std::printf("ready\n");
    std::fflush(stdout);
  } else if (d->category == XRecordFromClient && d->data_len * 4 >= sz_xReq &&
             d->data[0] == X_ChangeKeyboardMapping) {
    apply_change(r, d->data, std::size_t(d->data_len) * 4, d->client_swapped);
  } else if (d->category == XRecordFromServer && d->data_len * 4 >= 2) {
    int type = d->data[0] & 0x7f;
    int kc = d->data[1];
    if ((type == KeyPress || type == KeyRelease) && kc >= r.min_keycode && kc <= r.max_keycode) {
      KeySym sym = r.map[(kc - r.min_keycode) * r.per_keycode];
      const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
      if (name)
        std::printf("%s %s\n", type == KeyPress ? "down" : "up", name);
      else
        std::printf("%s keycode%d\n", type == KeyPress ? "down" : "up", kc);
      std::fflush(stdout);
    }
  }
  XRecordFreeData(d);
}

}  // namespace

int main() {
  // RECORD wants two connections: one to set the context up, and one that
  // the server streams the recorded data to.
  Display* control = XOpenDisplay(nullptr);
  Display* data = XOpenDisplay(nullptr);
  if (!control || !data) {
    std::fprintf(stderr, "xkeyrec: cannot open the X display\n");
    return 1;
  }
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(control, &major, &minor)) {
    std::fprintf(stderr, "xkeyrec: the X server has no RECORD extension\n");
    return 1;
  }
  Recorder rec;
  load_mapping(control, rec);

  XRecordRange* range = XRecordAllocRange();
  range->device_events.first = KeyPress;
  range->device_events.last = KeyRelease;
  range->core_requests.first = X_ChangeKeyboardMapping;
  range->core_requests.last = X_ChangeKeyboardMapping;
  XRecordClientSpec clients = XRecordAllClients;
  XRecordContext ctx = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
  XFree(range);
  if (!ctx) {
    std::fprintf(stderr, "xkeyrec: cannot create a recording context\n");
    return 1;
  }
  XSync(control, False);
  // Blocks for as long as the program runs; the callback prints each event.
  if (!XRecordEnableContext(data, ctx, on_data, reinterpret_cast<XPointer>(&rec))) {
    std::fprintf(stderr, "xkeyrec: cannot enable the recording context\n");
    return 1;
  }
  return 0;
}
