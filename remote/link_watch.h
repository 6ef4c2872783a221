#pragma once
// The link watcher: a thread that sleeps until the receiver's port has a
// chunk for the token stage (or hangs up) and then calls `wake`, so the main
// loop can sleep while nothing happens instead of polling the port.
//
// After each call of `wake` the watcher waits for rearm(), which the token
// stage calls at the end of every pass: bytes that wait unread during a long
// command (a pause, speech) wake the loop once, not in a spin. A lone byte,
// which the token stage leaves in the buffer, does not wake it at all. The
// watcher only reads the port's state; it never reads bytes. After a hang-up
// it calls `wake` one last time and ends.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "base/stoppable_thread.h"

#include "base/status.h"
#include "remote/port_waiter.h"
#include "remote/serial.h"

class LinkWatch {
 public:
  // Starts watching `port`, which must stay open while the watcher lives.
  static Status start(const SerialPort& port, std::function<void()> wake,
                      std::unique_ptr<LinkWatch>& out);
  // Stops the thread, wherever it waits, and joins it; the port may be
  // closed afterwards.
  ~LinkWatch() = default;
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;

  // The token stage has run a pass: the next chunk may wake the loop again.
  void rearm();

 private:
  LinkWatch(std::unique_ptr<PortWaiter> port, std::function<void()> wake);
  void run(const std::stop_token& stop);
  // Sleeps until a pass after `seen` has run; false once stopped.
  bool wait_for_pass(const std::stop_token& stop, unsigned long seen);

  const std::unique_ptr<PortWaiter> port_;
  const std::function<void()> wake_;
  std::mutex mu_;
  std::condition_variable pass_run_;  // a pass ran, or a stop
  unsigned long passes_ = 0;          // token stage passes so far (guarded by mu_)
  StoppableThread thread_;            // last: stops and joins before the rest goes
};
