/*
 * Types keys through a virtual keyboard on a Wayland connection of its own. Opening connects,
 * collects the seat and the keyboard manager from the registry, compiles an XKB keymap and uploads
 * it; a press then looks up keycodes in that same keymap, so both sides agree on what a code
 * means. Requests are only queued by the client library, so settle() sends them and waits for the
 * compositor's answer, both while opening and after each press. WlKeys holds all the state, and
 * its xkb_state decides when modifiers must be announced.
 */
#include "desktop/linux/wl_keys.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "base/os_error.h"
#include "base/stop_request.h"
#include "desktop/linux/x_keys.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

// Owns the connection and everything made on it. Members are filled in step by step by
// wl_keys_open, so a null one means that step was not reached.
struct WlKeys {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;  // what the keys sent so far hold down
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  // Also runs on a half-opened object, hence the null checks. Proxies go before the display they
  // belong to, and the flush sends the queued destroy request before the connection closes.
  ~WlKeys() {
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
    if (manager) zwp_virtual_keyboard_manager_v1_destroy(manager);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) {
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }

  // Milliseconds on the keyboard's own clock, as the protocol wants.
  std::uint32_t now_ms() const {
    // The cast wraps after 2^32 ms, about 49.7 days.
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
  }
};

void WlKeysClose::operator()(WlKeys* k) const { delete k; }

namespace {

// Runs from the dispatch calls in settle(), once per announced global. The first seat and the
// first manager are kept and later ones ignored; both are bound at version 1.
void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  WlKeys& k = *static_cast<WlKeys*>(data);
  if (!k.seat && std::strcmp(interface, wl_seat_interface.name) == 0)
    k.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!k.manager &&
           std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    k.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {on_global, on_global_remove};

// A connection the compositor ended (for a protocol error of ours, or
// because it quit) says so in every later call.
Status connection_status(WlKeys& k, const std::string& op) {
  // The result is an errno value, 0 while the connection is usable, so os_error can turn it into a
  // message.
  if (int e = wl_display_get_error(k.display); e != 0) {
    const Status why = os_error("", e);
    return Status::Error(
        why.kind, op + ": the Wayland compositor ended the connection (" + why.message + ")");
  }
  return Status::Ok();
}

// Destroys the callback once it has fired; settle() destroys it only when this never ran, so it is
// freed exactly once.
void on_done(void* data, wl_callback* cb, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(cb);
}

const wl_callback_listener kDone = {on_done};

// Waits until the compositor has handled every request sent before, at
// most `limit`, or less on a stop request.
Status settle(WlKeys& k, const std::string& op,
              std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  // Lives on this stack frame while the callback points to it, so no path may return with the
  // callback still alive.
  bool done = false;
  wl_callback* cb = wl_display_sync(k.display);
  wl_callback_add_listener(cb, &kDone, &done);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const int fd = wl_display_get_fd(k.display);
  const int stop_fd = stop_request_fd();
  // Each successful wl_display_prepare_read must be matched by one read_events or cancel_read,
  // which is why every way out before the read cancels first.
  while (!done) {
    while (wl_display_prepare_read(k.display) != 0) wl_display_dispatch_pending(k.display);
    // EAGAIN only means the socket is full: the rest stays queued and is tried again on the next
    // pass.
    if (wl_display_flush(k.display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(k.display);
      break;
    }
    // Rounded up, so 0.4 ms left gives a poll of 1 ms rather than counting as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stop_requested()) {
      wl_display_cancel_read(k.display);
      break;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int n = ::poll(p, stop_fd < 0 ? 1 : 2, int(left.count()));
    // A hangup or error goes through the read as well, which records the failure on the display
    // for connection_status.
    if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (wl_display_read_events(k.display) < 0) break;
    } else {
      wl_display_cancel_read(k.display);
      // A signal only interrupts the wait; the next pass works out the remaining time afresh.
      if (n < 0 && errno != EINTR) break;
    }
    if (wl_display_dispatch_pending(k.display) < 0) break;
  }
  // Checked before the stop request, so an answer that arrived together with a stop still counts
  // as success.
  if (done) return Status::Ok();
  // The answer may still come; without its proxy it is dropped.
  wl_callback_destroy(cb);
  if (Status s = connection_status(k, op); !s) return s;
  if (stop_requested()) return Status::Stopped(op + ": stopped");
  return Status::Error(op + ": the Wayland compositor did not answer within " +
                       std::to_string(limit.count() / 1000) + " s");
}

// Hands the keymap to the compositor in a memory file, as the protocol
// wants (the string with its terminating NUL).
Status send_keymap(WlKeys& k) {
  char* text = xkb_keymap_get_as_string(k.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return Status::Error("the keyboard layout cannot be written out");
  const std::size_t size = std::strlen(text) + 1;
  int fd = memfd_create("meru-keymap", MFD_CLOEXEC);
  bool written = fd >= 0;
  // A write may take only part of the text, so the loop goes on from `off` until all `size` bytes
  // are in.
  for (std::size_t off = 0; written && off < size;) {
    ssize_t n = ::write(fd, text + off, size - off);
    if (n <= 0) written = false;
    off += n > 0 ? std::size_t(n) : 0;
  }
  // Saved before free and close, which could overwrite it.
  const int err = errno;  // of the call that failed, if one did
  std::free(text);
  if (!written) {
    if (fd >= 0) ::close(fd);
    return os_error("the keyboard layout cannot be handed over", err);
  }
  // The library sends a duplicate of the descriptor; ours may go.
  zwp_virtual_keyboard_v1_keymap(k.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 std::uint32_t(size));
  ::close(fd);
  return Status::Ok();
}

// The keycode (XKB numbering) that gives `sym` on the first level of the
// first layout, or 0.
xkb_keycode_t keycode_of(xkb_keymap* keymap, xkb_keysym_t sym) {
  // Scans upward, so the lowest matching keycode wins. A symbol that needs Shift sits on a higher
  // level and is not found here.
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
       ++code) {
    const xkb_keysym_t* syms = nullptr;
    int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
    for (int i = 0; i < n; ++i)
      if (syms[i] == sym) return code;
  }
  return 0;
}

// XKB keycode 38 goes out as 30. The local state is updated after the key is sent, and modifiers
// follow only if that changed something: with Ctrl then C, pressing Ctrl announces it, C announces
// nothing, and releasing Ctrl clears it.
void send_key(WlKeys& k, xkb_keycode_t code, bool down) {
  // The protocol numbers keys as the kernel does: XKB's keycode less 8.
  zwp_virtual_keyboard_v1_key(
      k.keyboard, k.now_ms(), code - 8,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  if (xkb_state_update_key(k.state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP) == 0) return;
  zwp_virtual_keyboard_v1_modifiers(
      k.keyboard, xkb_state_serialize_mods(k.state, XKB_STATE_MODS_DEPRESSED),
      xkb_state_serialize_mods(k.state, XKB_STATE_MODS_LATCHED),
      xkb_state_serialize_mods(k.state, XKB_STATE_MODS_LOCKED),
      xkb_state_serialize_layout(k.state, XKB_STATE_LAYOUT_EFFECTIVE));
}

}  // namespace

WlKeysPtr wl_keys_open(Status& why) {
  WlKeysPtr k(new WlKeys);
  k->display = wl_display_connect(nullptr);
  if (!k->display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    why = Status::Error(std::string("no Wayland display") +
                        (name && *name ? std::string(" (cannot connect to ") + name + ")"
                                       : " (WAYLAND_DISPLAY is not set)"));
    return nullptr;
  }
  k->registry = wl_display_get_registry(k->display);
  wl_registry_add_listener(k->registry, &kRegistry, k.get());
  // The globals are announced in answer to the registry request, so manager and seat can be judged
  // only after this round trip.
  if (Status s = settle(*k, "wayland"); !s) {
    why = s;
    return nullptr;
  }
  if (!k->manager) {
    why = Status::Error(
        "the compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)");
    return nullptr;
  }
  if (!k->seat) {
    why = Status::Error("the compositor has no seat");
    return nullptr;
  }
  k->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // The layout of XKB_DEFAULT_LAYOUT and friends, else the system's default.
  if (k->context)
    k->keymap = xkb_keymap_new_from_names(k->context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  // Stays null when the context or the keymap failed too, so the one check below covers all three
  // steps.
  if (k->keymap) k->state = xkb_state_new(k->keymap);
  if (!k->state) {
    why = Status::Error("no XKB keyboard layout could be compiled (is xkb-data installed?)");
    return nullptr;
  }
  k->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(k->manager, k->seat);
  // The keymap has to reach the compositor before any key, since key codes mean nothing without
  // it.
  if (Status s = send_keymap(*k); !s) {
    why = s;
    return nullptr;
  }
  // A second round trip brings out a refusal of the keyboard or its keymap here rather than at the
  // first press.
  if (Status s = settle(*k, "wayland"); !s) {
    why = s;
    return nullptr;
  }
  why = Status::Ok();
  return k;
}

Status wl_press_keys(WlKeys& k, const std::vector<std::string>& names, const std::string& op) {
  if (names.empty()) return Status::Error(op + ": no key given");
  if (Status s = connection_status(k, op); !s) return s;
  // All names are resolved before the first key is sent, so an error here leaves no key held down.
  std::vector<xkb_keycode_t> codes;
  for (const std::string& name : names) {
    const KeySym sym = keysym_of(name);
    if (sym == NoSymbol) return Status::Error(op + ": unknown key name \"" + name + "\"");
    const xkb_keycode_t code = keycode_of(k.keymap, xkb_keysym_t(sym));
    if (code == 0)
      return Status::Error(op + ": the keyboard layout has no key for " + XKeysymToString(sym));
    codes.push_back(code);
  }
  // Nothing returns between the two loops, so each press gets its release. The keys are already
  // queued when settle() runs: a timeout or stop it reports does not take them back, and repeating
  // the call could type them twice.
  for (xkb_keycode_t code : codes) send_key(k, code, true);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) send_key(k, *it, false);
  // Taken when the compositor has answered everything sent before.
  return settle(k, op);
}
