#include "desktop/linux/portal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>

#include "base/os_error.h"
#include "base/small_file.h"
#include "base/stop_request.h"
#include "desktop/linux/portal_bus.h"
#include "desktop/linux/uinput_keys.h"

namespace {

constexpr const char* kRemote = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t kKeyboard = 1;       // device types: keyboard only
constexpr std::uint32_t kPersistAlways = 2;  // until the user revokes it
constexpr std::size_t kMaxToken = 4096;

}  // namespace

struct PortalKeys {
  PortalBus portal;
  std::string session;  // the session's object path

  ~PortalKeys() { portal.close_session(session); }
};

// Defined here because delete needs the complete type, and the header only declares PortalKeys.
void PortalKeysClose::operator()(PortalKeys* k) const { delete k; }

namespace {

// The token is a permission: readable by the user alone.
void keep_token(const std::string& file, const std::string& token) {
  // The token is written beside the old file and renamed over it, so a failed write leaves the old
  // token in place. Failures are not reported, as the session already works without the file.
  const std::string part = file + ".part";
  ::unlink(part.c_str());
  // The mode applies only to a file that open creates; the unlink and O_EXCL make sure this one is
  // new, so it cannot keep wider permissions from an earlier file.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool ok = ::write(fd, token.data(), token.size()) == ssize_t(token.size());
  // close can report a write error that came late, so its result counts too.
  if (::close(fd) == 0 && ok)
    ::rename(part.c_str(), file.c_str());
  else
    ::unlink(part.c_str());
}

}  // namespace

PortalKeysPtr portal_keys_open(const std::string& token_file, Status& why) {
  PortalKeysPtr k(new PortalKeys);
  if (why = k->portal.open(); !why) return nullptr;
  PortalAnswer created;
  why = k->portal.request(
      kRemote, "CreateSession", nullptr,
      [](sd_bus_message* m) {
        return sd_bus_message_append(m, "{sv}", "session_handle_token", "s", "meru");
      },
      created);
  if (!why) return nullptr;
  if (created.session_handle.empty()) {
    why = Status::Error("CreateSession: the portal named no session");
    return nullptr;
  }
  k->session = created.session_handle;

  std::string restore;
  if (!token_file.empty()) {
    SmallFile f = read_small_file(token_file, kMaxToken, FileRules{false, true});
    // A token is a short printable word (a UUID); anything else in the
    // file is not one the portal gave, and asking with it would fail.
    const bool word =
        std::all_of(f.bytes.begin(), f.bytes.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (f.status.ok() && !f.missing && word) restore = f.bytes;
  }
  const char* session = k->session.c_str();
  PortalAnswer selected;
  why = k->portal.request(
      kRemote, "SelectDevices",
      [&](sd_bus_message* m) { return sd_bus_message_append(m, "o", session); },
      [&](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "{sv}", "types", "u", kKeyboard);
        if (r >= 0) r = sd_bus_message_append(m, "{sv}", "persist_mode", "u", kPersistAlways);
        if (r >= 0 && !restore.empty())
          r = sd_bus_message_append(m, "{sv}", "restore_token", "s", restore.c_str());
        return r;
      },
      selected);
  if (!why) return nullptr;
  PortalAnswer started;
  why = k->portal.request(
      kRemote, "Start",
      [&](sd_bus_message* m) { return sd_bus_message_append(m, "os", session, ""); }, nullptr,
      started, kPortalConsentTime);
  if (!why) return nullptr;
  if (!(started.devices & kKeyboard)) {
    why = Status::Error("Start: the portal granted no keyboard");
    return nullptr;
  }
  if (!token_file.empty() && !started.restore_token.empty() && started.restore_token != restore)
    keep_token(token_file, started.restore_token);
  why = Status::Ok();
  return k;
}

Status portal_press_keys(PortalKeys& k, const std::vector<std::string>& names,
                         const std::string& op) {
  if (names.empty()) return Status::Error(op + ": no key given");
  std::vector<int> codes;
  for (const std::string& name : names) {
    const int code = uinput_code_of(name);  // the portal takes the kernel's key codes
    if (code == 0) return Status::Error(op + ": unknown key name \"" + name + "\"");
    codes.push_back(code);
  }
  auto send = [&](int code, std::uint32_t state) {
    return k.portal.call(kRemote, "NotifyKeyboardKeycode", [&](sd_bus_message* m) {
      int r = sd_bus_message_append(m, "o", k.session.c_str());
      if (r >= 0) r = sd_bus_message_append(m, "a{sv}", 0);
      if (r >= 0) r = sd_bus_message_append(m, "iu", code, state);
      return r;
    });
  };
  for (int code : codes)
    if (Status s = send(code, 1); !s) return Status::Error(op + ": " + s.message);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    if (Status s = send(*it, 0); !s) return Status::Error(op + ": " + s.message);
  return Status::Ok();
}
