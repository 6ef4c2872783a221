#include "desktop/linux/portal_bus.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/os_error.h"
#include "base/stop_request.h"

namespace {

// A text or an object path inside the variant being read (portals differ
// in which one they send for a session handle).
bool read_variant_text(sd_bus_message* m, std::string& out) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) < 0 || type != 'v' || !contents) return false;
  if (contents[0] != 's' && contents[0] != 'o') return false;
  const char* text = nullptr;
  if (sd_bus_message_read(m, "v", contents, &text) < 0) return false;
  out = text ? text : "";
  return true;
}

// The ids of a(sa{sv}), the shortcuts a BindShortcuts answer lists.
bool read_shortcut_ids(sd_bus_message* m, std::vector<std::string>& ids) {
  if (sd_bus_message_enter_container(m, 'v', "a(sa{sv})") < 0) return false;
  if (sd_bus_message_enter_container(m, 'a', "(sa{sv})") < 0) return false;
  while (sd_bus_message_enter_container(m, 'r', "sa{sv}") > 0) {
    const char* id = nullptr;
    if (sd_bus_message_read(m, "s", &id) < 0) return false;
    ids.emplace_back(id ? id : "");
    sd_bus_message_skip(m, "a{sv}");
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  sd_bus_message_exit_container(m);
  return true;
}

int on_response(sd_bus_message* m, void* data, sd_bus_error*) {
  PortalAnswer& a = *static_cast<PortalAnswer*>(data);
  if (sd_bus_message_read(m, "u", &a.code) < 0) return 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) break;
    const std::string k = key ? key : "";
    bool read = false;
    if (k == "session_handle")
      read = read_variant_text(m, a.session_handle);
    else if (k == "restore_token")
      read = read_variant_text(m, a.restore_token);
    else if (k == "devices")
      read = sd_bus_message_read(m, "v", "u", &a.devices) >= 0;
    else if (k == "shortcuts")
      read = read_shortcut_ids(m, a.shortcuts);
    if (!read) sd_bus_message_skip(m, "v");
    sd_bus_message_exit_container(m);
  }
  a.arrived = true;
  return 0;
}

}  // namespace

// What the end of the connection may take to reach a bus that stopped
// reading.
constexpr auto kCloseTime = std::chrono::seconds(1);

// sd_bus_flush would wait without a bound (and for a bus still greeting, for
// its whole authentication): what is queued gets a bounded wait of its own.
PortalBus::~PortalBus() {
  if (!bus) return;
  if (sd_bus_is_ready(bus) > 0)
    wait(
        [&] {
          std::uint64_t queued = 0;
          return sd_bus_get_n_queued_write(bus, &queued) < 0 || queued == 0;
        },
        kCloseTime);
  sd_bus_close_unref(bus);
}

Status PortalBus::open() {
  if (int r = sd_bus_open_user(&bus); r < 0) {
    bus = nullptr;
    return os_error("no session bus", -r);
  }
  return greeted();
}

Status PortalBus::greeted() {
  sd_bus_set_method_call_timeout(
      bus, std::chrono::duration_cast<std::chrono::microseconds>(kPortalCallTime).count());
  if (!wait([&] { return sd_bus_is_ready(bus) > 0; }, kBusConnectTime))
    return Status::Error("the session bus did not answer within " +
                         std::to_string(kBusConnectTime.count()) + " s");
  return Status::Ok();
}

Status session_bus_check() {
  PortalBus probe;
  if (sd_bus_open_user(&probe.bus) < 0) {
    probe.bus = nullptr;
    return Status::Ok();  // no bus: no wait either
  }
  Status s = probe.greeted();
  // An address of no transport fails at once wherever it is read.
  if (!s) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return s;
}

void PortalBus::close_session(const std::string& session) {
  if (bus && !session.empty())
    sd_bus_call_method_async(bus, nullptr, kPortalDest, session.c_str(),
                             "org.freedesktop.portal.Session", "Close", nullptr, nullptr, "");
}

bool PortalBus::wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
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

Status PortalBus::call(const char* iface, const char* method,
                       const std::function<int(sd_bus_message*)>& append,
                       const std::function<void(sd_bus_message*)>& read) {
  sd_bus_message* m = nullptr;
  int r = sd_bus_message_new_method_call(bus, &m, kPortalDest, kPortalPath, iface, method);
  if (r >= 0) r = append(m);
  struct Reply {
    bool arrived = false;
    std::string error;
    bool unknown = false;  // the portal has no such method or interface
    const std::function<void(sd_bus_message*)>* read;
  } reply{false, "", false, &read};
  auto on_reply = [](sd_bus_message* msg, void* data, sd_bus_error*) -> int {
    Reply& rp = *static_cast<Reply*>(data);
    if (const sd_bus_error* e = sd_bus_message_get_error(msg)) {
      rp.error = e->message ? e->message : e->name;
      rp.unknown =
          sd_bus_error_has_names(e, SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                 SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_SERVICE_UNKNOWN);
    } else if (*rp.read)
      (*rp.read)(msg);
    rp.arrived = true;
    return 0;
  };
  sd_bus_slot* slot = nullptr;
  if (r >= 0) r = sd_bus_call_async(bus, &slot, m, on_reply, &reply, 0);
  sd_bus_message_unref(m);
  // sd-bus returns an errno value, negated.
  if (r < 0) return os_error(method, -r);
  const bool done = wait([&] { return reply.arrived; }, kPortalCallTime);
  sd_bus_slot_unref(slot);
  if (!done) return Status::Error(std::string(method) + ": the portal did not answer");
  // A peer's text may run over several lines (a traceback): the first says it.
  const std::string error = reply.error.substr(0, reply.error.find('\n'));
  if (reply.unknown) return Status::Unsupported(std::string(method) + ": " + error);
  if (!reply.error.empty()) return Status::Error(std::string(method) + ": " + error);
  return Status::Ok();
}

Status PortalBus::request(const char* iface, const char* method,
                          const std::function<int(sd_bus_message*)>& args_before,
                          const std::function<int(sd_bus_message*)>& options, PortalAnswer& answer,
                          std::chrono::milliseconds limit) {
  const std::string token = "meru" + std::to_string(++tokens);
  const char* unique = nullptr;
  if (int r = sd_bus_get_unique_name(bus, &unique); r < 0) return os_error(method, -r);
  std::string sender = unique + (unique[0] == ':' ? 1 : 0);
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  // Listening before the call, so a quick answer is not missed.
  sd_bus_slot* match = nullptr;
  if (int r =
          sd_bus_match_signal(bus, &match, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                              "Response", on_response, &answer);
      r < 0)
    return os_error(method, -r);
  Status s = call(iface, method, [&](sd_bus_message* m) {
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
