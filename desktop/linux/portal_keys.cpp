#include "desktop/linux/portal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "base/os_error.h"
#include "base/small_file.h"
#include "base/stop_request.h"
#include "desktop/linux/uinput_keys.h"

namespace {

constexpr const char* kDest = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemote = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t kKeyboard = 1;       // device types: keyboard only
constexpr std::uint32_t kPersistAlways = 2;  // until the user revokes it
constexpr auto kCallTime = std::chrono::seconds(10);
// A session bus answers its client's greeting at once; one that accepts and
// stays silent would otherwise hold start-up for sd-bus's own 90 s.
constexpr auto kConnectTime = std::chrono::seconds(5);
// What the end of the session may take to reach a bus that stopped reading.
constexpr auto kCloseTime = std::chrono::seconds(1);
constexpr auto kConsentTime = std::chrono::seconds(60);
constexpr std::size_t kMaxToken = 4096;

// What a portal request answered (org.freedesktop.portal.Request.Response).
struct Answer {
  bool arrived = false;
  std::uint32_t code = 2;  // 0 granted, 1 declined by the user, 2 failed
  std::string session_handle;
  std::string restore_token;
  std::uint32_t devices = 0;
};

int on_response(sd_bus_message* m, void* data, sd_bus_error*) {
  Answer& a = *static_cast<Answer*>(data);
  if (sd_bus_message_read(m, "u", &a.code) < 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) break;
    const std::string k = key ? key : "";
    const char* text = nullptr;
    if ((k == "session_handle" || k == "restore_token") &&
        sd_bus_message_read(m, "v", "s", &text) >= 0) {
      (k == "session_handle" ? a.session_handle : a.restore_token) = text ? text : "";
    } else if (k == "devices" && sd_bus_message_read(m, "v", "u", &a.devices) >= 0) {
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  a.arrived = true;
  return 0;
}

}  // namespace

struct PortalKeys {
  sd_bus* bus = nullptr;
  std::string session;  // the session's object path
  unsigned tokens = 0;  // handle tokens used so far

  // sd_bus_flush would wait without a bound (and for a bus still
  // greeting, for its whole authentication): the session's Close gets a
  // bounded wait of its own.
  ~PortalKeys() {
    if (!bus) return;
    if (!session.empty() && sd_bus_is_ready(bus) > 0 &&
        sd_bus_call_method_async(bus, nullptr, kDest, session.c_str(),
                                 "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                 "") >= 0)
      wait(
          [&] {
            std::uint64_t queued = 0;
            return sd_bus_get_n_queued_write(bus, &queued) < 0 || queued == 0;
          },
          kCloseTime);
    sd_bus_close_unref(bus);
  }

  // The bus has answered the greeting (sd-bus would otherwise wait for it
  // inside the first call that needs it, unbounded by our own limits), and
  // every call sd-bus makes by itself is bounded too.
  Status connect() {
    sd_bus_set_method_call_timeout(
        bus, std::chrono::duration_cast<std::chrono::microseconds>(kCallTime).count());
    if (!wait([&] { return sd_bus_is_ready(bus) > 0; }, kConnectTime))
      return Status::Error("the session bus did not answer within " +
                           std::to_string(kConnectTime.count()) + " s");
    return Status::Ok();
  }

  // Runs the bus until `done` holds or `limit` passes, or a stop request.
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int r;
      while ((r = sd_bus_process(bus, nullptr)) > 0) {
      }
      if (r < 0) return false;
      if (done()) return true;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || stop_requested()) return false;
      const int stop_fd = stop_request_fd();
      pollfd p[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {stop_fd, POLLIN, 0}};
      if (::poll(p, stop_fd < 0 ? 1 : 2, int(left.count())) < 0 && errno != EINTR) return false;
    }
  }

  // Calls `method` of the portal with the arguments `append` adds and waits
  // for its reply; the reply is handed to `read` when given.
  Status call(const char* iface, const char* path, const char* method,
              const std::function<int(sd_bus_message*)>& append,
              const std::function<void(sd_bus_message*)>& read = nullptr) {
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus, &m, kDest, path, iface, method);
    if (r >= 0) r = append(m);
    struct Reply {
      bool arrived = false;
      std::string error;
      const std::function<void(sd_bus_message*)>* read;
    } reply{false, "", &read};
    auto on_reply = [](sd_bus_message* msg, void* data, sd_bus_error*) -> int {
      Reply& rp = *static_cast<Reply*>(data);
      if (const sd_bus_error* e = sd_bus_message_get_error(msg))
        rp.error = e->message ? e->message : e->name;
      else if (*rp.read)
        (*rp.read)(msg);
      rp.arrived = true;
      return 0;
    };
    sd_bus_slot* slot = nullptr;
    if (r >= 0) r = sd_bus_call_async(bus, &slot, m, on_reply, &reply, 0);
    sd_bus_message_unref(m);
    // sd-bus returns an errno value, negated.
    if (r < 0) return os_error(method, -r);
    const bool done = wait([&] { return reply.arrived; }, kCallTime);
    sd_bus_slot_unref(slot);
    if (!done) return Status::Error(std::string(method) + ": the portal did not answer");
    if (!reply.error.empty()) return Status::Error(std::string(method) + ": " + reply.error);
    return Status::Ok();
  }

  // A portal request: the call, then its Response signal on the request
  // object the portal makes for our handle token.
  Status request(const char* method, const std::function<int(sd_bus_message*)>& args_before,
                 const std::function<int(sd_bus_message*)>& options, Answer& answer,
                 std::chrono::milliseconds limit = kCallTime) {
    const std::string token = "meru" + std::to_string(++tokens);
    const char* unique = nullptr;
    if (int r = sd_bus_get_unique_name(bus, &unique); r < 0) return os_error(method, -r);
    std::string sender = unique + (unique[0] == ':' ? 1 : 0);
    for (char& c : sender)
      if (c == '.') c = '_';
    const std::string path = std::string(kPath) + "/request/" + sender + "/" + token;
    // Listening before the call, so a quick answer is not missed.
    sd_bus_slot* match = nullptr;
    if (int r =
            sd_bus_match_signal(bus, &match, nullptr, path.c_str(),
                                "org.freedesktop.portal.Request", "Response", on_response, &answer);
        r < 0)
      return os_error(method, -r);
    Status s = call(kRemote, kPath, method, [&](sd_bus_message* m) {
      int r = args_before ? args_before(m) : 0;
      if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
      if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
      if (r >= 0 && options) r = options(m);
      if (r >= 0) r = sd_bus_message_close_container(m);
      return r;
    });
    if (s && !wait([&] { return answer.arrived; }, limit))
      s = Status::Error(std::string(method) + ": the portal gave no answer");
    sd_bus_slot_unref(match);
    if (!s) return s;
    if (answer.code == 1) return Status::Error(std::string(method) + ": declined by the user");
    if (answer.code != 0) return Status::Error(std::string(method) + ": the portal refused");
    return Status::Ok();
  }
};

void PortalKeysClose::operator()(PortalKeys* k) const { delete k; }

namespace {

// The token is a permission: readable by the user alone.
void keep_token(const std::string& file, const std::string& token) {
  const std::string part = file + ".part";
  ::unlink(part.c_str());
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool ok = ::write(fd, token.data(), token.size()) == ssize_t(token.size());
  if (::close(fd) == 0 && ok)
    ::rename(part.c_str(), file.c_str());
  else
    ::unlink(part.c_str());
}

}  // namespace

Status session_bus_check() {
  PortalKeys probe;
  if (sd_bus_open_user(&probe.bus) < 0) {
    probe.bus = nullptr;
    return Status::Ok();  // no bus: no wait either
  }
  Status s = probe.connect();
  // An address of no transport fails at once wherever it is read.
  if (!s) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return s;
}

PortalKeysPtr portal_keys_open(const std::string& token_file, Status& why) {
  PortalKeysPtr k(new PortalKeys);
  if (int r = sd_bus_open_user(&k->bus); r < 0) {
    k->bus = nullptr;
    why = os_error("no session bus", -r);
    return nullptr;
  }
  if (why = k->connect(); !why) return nullptr;
  Answer created;
  why = k->request(
      "CreateSession", nullptr,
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
  Answer selected;
  why = k->request(
      "SelectDevices", [&](sd_bus_message* m) { return sd_bus_message_append(m, "o", session); },
      [&](sd_bus_message* m) {
        int r = sd_bus_message_append(m, "{sv}", "types", "u", kKeyboard);
        if (r >= 0) r = sd_bus_message_append(m, "{sv}", "persist_mode", "u", kPersistAlways);
        if (r >= 0 && !restore.empty())
          r = sd_bus_message_append(m, "{sv}", "restore_token", "s", restore.c_str());
        return r;
      },
      selected);
  if (!why) return nullptr;
  Answer started;
  why = k->request(
      "Start", [&](sd_bus_message* m) { return sd_bus_message_append(m, "os", session, ""); },
      nullptr, started, kConsentTime);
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
    return k.call(kRemote, kPath, "NotifyKeyboardKeycode", [&](sd_bus_message* m) {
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
