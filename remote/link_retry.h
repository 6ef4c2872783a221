#pragma once
// The receiver coming back: while the link is down, a thread of its own
// tries to open the port again every `interval` (kLinkRetryInterval),
// quietly (a port that is still missing says nothing), so an adapter that
// was unplugged and plugged back, or one plugged in after start-up, links
// without a restart. Once the port opens the thread keeps it for take(),
// calls `wake` and ends; the main loop adopts the port between two passes.
// Its only wait is one that a stop ends.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/stoppable_thread.h"

#include "remote/serial.h"

// How long the thread waits between two attempts.
inline constexpr std::chrono::milliseconds kLinkRetryInterval{2000};

class LinkRetry {
 public:
  // Tries `port` at `baud` every `interval` until it opens or the retry ends.
  LinkRetry(std::string port, int baud, std::function<void()> wake,
            std::chrono::milliseconds interval = kLinkRetryInterval);
  // Stops the thread, wherever it waits, and joins it; a port it opened and
  // nobody took is closed.
  ~LinkRetry();
  LinkRetry(const LinkRetry&) = delete;
  LinkRetry& operator=(const LinkRetry&) = delete;

  // The port the thread opened, once; none before that (never blocks).
  std::optional<SerialPort> take();

 private:
  void run(const std::stop_token& stop);

  const std::string port_;
  const int baud_;
  const std::function<void()> wake_;
  const std::chrono::milliseconds interval_;
  std::mutex mu_;
  std::condition_variable stopped_;  // only a stop ends its wait early
  std::optional<SerialPort> found_;  // opened, not yet taken (guarded by mu_)
  StoppableThread thread_;           // last: starts once the rest is there
};
