#pragma once
// A thread's wait on one descriptor that another thread can end: the
// descriptor is polled together with a pipe, and stop() writes to the pipe.
// Once stopped, every later wait ends at once.
#include <poll.h>

#include <string>

#include "base/status.h"

class StopPipe {
 public:
  StopPipe() = default;
  StopPipe(const StopPipe&) = delete;
  StopPipe& operator=(const StopPipe&) = delete;
  ~StopPipe();

  // Makes the pipe; `what` names the waiter in the error.
  Status open(const std::string& what);

  struct Woken {
    bool stopped = false;  // stop() was called
    bool failed = false;   // poll() itself failed
    short revents = 0;     // what `fd` reported; 0 when the time ran out
  };
  // Sleeps until `fd` reports one of `events` (or hangs up, or fails), stop()
  // is called, or `ms` milliseconds pass (-1: no limit).
  Woken wait(int fd, short events, int ms = -1) const;
  // Sleeps up to `ms` milliseconds; false once stopped.
  bool nap(int ms) const { return !wait(-1, 0, ms).stopped; }
  // From any thread.
  void stop() const;

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};
