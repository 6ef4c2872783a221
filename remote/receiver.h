#pragma once
// The remote receiver's link: its port, the watcher that wakes the idle main
// loop when the receiver sends, and the retry that opens the port again
// while the link is down. The main loop's thread asks it for what happened
// (the link came up, went down and why, a chunk arrived) and decides what
// the user sees; nothing here logs or reports. Its threads never touch
// anything but their own part; the destructor stops and joins them.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/status.h"
#include "remote/link_retry.h"
#include "remote/serial.h"

class LinkWatch;

// The receiver's port speed.
constexpr int kBaudRate = 9600;  // baud

// What one look at the receiver found.
struct ReceiverEvent {
  enum class Kind {
    none,   // nothing new: fewer than two bytes wait, or the link is down and stays so
    up,     // the retry opened the port; text: its name
    down,   // the open port failed (hang-up, read or write error); text: why
    chunk,  // text: every byte that waited, as it came
  };
  ReceiverEvent(Kind k = Kind::none, std::string t = {}) : kind(k), text(std::move(t)) {}

  Kind kind;
  std::string text;
  // up: why no watcher wakes the idle loop for this port (the loop then
  // serves it at window events only); empty when one does.
  std::string unwatched;
};

class Receiver {
 public:
  // The receiver on `port`, not yet open; `retry_every` paces the retry.
  explicit Receiver(std::string port, std::chrono::milliseconds retry_every = kLinkRetryInterval);
  // Stops the retry and the watcher and joins them, then closes the port.
  ~Receiver();
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  const std::string& port() const { return port_name_; }
  // Whether the port is open.
  bool up() const { return port_.has_value(); }
  // The open port, or null while the link is down.
  const SerialPort* serial() const { return port_ ? &*port_ : nullptr; }

  // Opens the port (start-up), with serial_open's outcome: on failure the
  // link stays down and the kind says why. Nothing while it is up.
  Status open();

  // From start-up on, `wake` (called from the link's own threads) runs a
  // pass of the idle loop when the receiver sends or the port fails, and
  // when the retry opened the port. With the link up the port is watched;
  // with it down, and again whenever it is lost, it is tried quietly in the
  // background. The outcome says why the port is not watched.
  Status watch(std::function<void()> wake);

  // Between passes, on the main loop's thread: at most one event. A chunk
  // is read only when two or more bytes wait, so a lone byte stays for a
  // later look. A port the retry opened is adopted and watched (up); a
  // port that failed is closed and tried again in the background (down).
  // Never waits but for bytes that are already arriving.
  ReceiverEvent next();

  // The token stage's pass is over, however it ended: the watcher may wake
  // the idle loop again for the next chunk.
  void pass_done();

  // Sends the link probe "ver"; nothing while the link is down. A failed
  // write takes the link down as next() does, and says so (down); else none.
  ReceiverEvent probe();

 private:
  ReceiverEvent adopt();
  ReceiverEvent lose(std::string why);
  Status start_watch();
  void start_retry();

  const std::string port_name_;
  const std::chrono::milliseconds retry_every_;
  std::optional<SerialPort> port_;    // the open port; none while the link is down
  std::function<void()> wake_;        // none before watch()
  std::unique_ptr<LinkWatch> watch_;  // while up and watched
  std::unique_ptr<LinkRetry> retry_;  // while down, once watch() was called
};
