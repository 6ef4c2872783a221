#pragma once
// What the link watcher asks of the platform: sleeping on the receiver's port
// until bytes wait in it, without reading them. One backend per platform
// (remote/posix, remote/windows); the watcher's hand-over with the token
// stage is portable (remote/link_watch.cpp).
#include <memory>

#include "base/status.h"
#include "remote/serial.h"

class PortWaiter {
 public:
  enum class Woken { bytes, stopped, failed };

  virtual ~PortWaiter() = default;
  // Sleeps until at least one byte waits in the port, the port fails, or
  // interrupt() is called.
  virtual Woken wait() = 0;
  // How many bytes wait in the port, or -1 when the port no longer answers.
  virtual long waiting() = 0;
  // Sleeps up to `ms` unless interrupted; false once interrupted.
  virtual bool nap(int ms) = 0;
  // From any thread: wait() and nap() return at once from now on.
  virtual void interrupt() = 0;
};

// A waiter on `port`, which must stay open while the waiter lives.
Status port_waiter_open(const SerialPort& port, std::unique_ptr<PortWaiter>& out);
