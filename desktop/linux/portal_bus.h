#pragma once
// A connection to the desktop portal (xdg-desktop-portal) on the user's
// session bus, and its way of asking: a method call whose answer comes later
// as the Response signal of a request object that the caller's handle token
// names. The RemoteDesktop keys and the GlobalShortcuts hotkeys both ask
// this way. Used by one thread at a time.
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

inline constexpr const char* kPortalDest = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr auto kPortalCallTime = std::chrono::seconds(10);
// A session bus answers its client's greeting at once; one that takes the
// connection and stays silent would otherwise hold its first call for
// sd-bus's own 90 s.
inline constexpr auto kBusConnectTime = std::chrono::seconds(5);
// How long the desktop's dialog may wait for the user's consent.
inline constexpr auto kPortalConsentTime = std::chrono::seconds(60);

// What a portal request answered (org.freedesktop.portal.Request.Response).
struct PortalAnswer {
  bool arrived = false;
  std::uint32_t code = 2;  // 0 granted, 1 declined by the user, 2 failed
  std::string session_handle;
  std::string restore_token;
  std::uint32_t devices = 0;
  std::vector<std::string> shortcuts;  // the ids of the shortcuts bound
};

// Whether the user's session bus answers its greeting within
// kBusConnectTime: ok, or ok when there is no bus at all (whatever would use
// one fails at once then); an error when a bus takes the connection and
// stays silent. Then the process's DBUS_SESSION_BUS_ADDRESS names no bus any
// more, so that nothing else in it (the media layer's own D-Bus use, the
// programs it starts) waits for that bus again, each for its library's own
// long time.
Status session_bus_check();

struct PortalBus {
  sd_bus* bus = nullptr;
  unsigned tokens = 0;  // handle tokens used so far

  PortalBus() = default;
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;
  ~PortalBus();

  // Connects to the user's session bus and waits for it to answer the
  // greeting, kBusConnectTime at most; every call sd-bus makes by itself is
  // bounded by kPortalCallTime.
  Status open();
  // The wait of open() for the greeting's answer, on a bus already opened.
  Status greeted();
  // Closes the portal session `session` (an object path); the connection's
  // end gives it a second to go out.
  void close_session(const std::string& session);
  // Runs the bus until `done` holds or `limit` passes, or a stop request.
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Calls `method` of the portal's interface `iface` with the arguments
  // `append` adds and waits for its reply; the reply is handed to `read`
  // when given. A portal without that method or interface fails as
  // unsupported.
  Status call(const char* iface, const char* method,
              const std::function<int(sd_bus_message*)>& append,
              const std::function<void(sd_bus_message*)>& read = nullptr);
  // A portal request: the call (the arguments `args_before` adds, then the
  // options with our handle token and what `options` adds), then its
  // Response, waited for `limit` at most.
  Status request(const char* iface, const char* method,
                 const std::function<int(sd_bus_message*)>& args_before,
                 const std::function<int(sd_bus_message*)>& options, PortalAnswer& answer,
                 std::chrono::milliseconds limit = kPortalCallTime);
};
