#pragma once
// Stop requests from outside the program: SIGINT, SIGTERM and SIGHUP on
// POSIX, Ctrl+C, Ctrl+Break and the console's close on Windows. A request
// ends the program within half a second whatever it is doing: every wait of
// the program ends early once a stop is requested, and a watcher ends the
// process when something that cannot be cut short (a synthesis, a device)
// keeps the main thread longer.
#include <functional>
#include <memory>

#include "base/stoppable_thread.h"

// Installs the handlers. Call once, first thing, before the media layer
// (which leaves handlers it finds in place alone).
void stop_requests_install();

// True once a stop has been requested; it is never taken back.
bool stop_requested();

// Requests the stop as a signal would (tests, and the program's own exit
// paths that want every wait to end).
void request_stop();

// Sleeps for `seconds`, or less when a stop is requested meanwhile.
// Returns true when it ended because of a stop request.
bool sleep_unless_stopped(double seconds);

// A descriptor that becomes readable once a stop is requested and stays
// so, for waits that poll other descriptors too; -1 where there is none.
int stop_request_fd();

// A thread that, on the first stop request, calls `on_stop` (which asks the
// main loop to end) and, when the process still runs `grace_s` seconds
// later, ends the process with status 0. Destroying it stops the watch (the
// program got to its end) and waits for the thread; after a stop request it
// leaves the watch running, so the grace still bounds the exit.
class StopWatch {
 public:
  StopWatch(std::function<void()> on_stop, double grace_s);
  ~StopWatch();
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

  struct Wake;  // the platform's: what the watch's own stop sets

 private:
  std::unique_ptr<Wake> wake_;
  StoppableThread thread_;  // last: stopped and joined before its wake goes
};
