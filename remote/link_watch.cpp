// The link watcher's hand-over with the token stage; the platform's waiter
// does the sleeping on the port.
#include "remote/link_watch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "remote/port_waiter.h"

struct LinkWatch {
  std::unique_ptr<PortWaiter> port;
  std::function<void()> wake;
  std::mutex mu;
  std::condition_variable cv;
  unsigned long passes = 0;  // token stage passes so far (guarded by mu)
  bool stopping = false;     // guarded by mu
  std::thread thread;

  ~LinkWatch() { link_watch_stop(*this); }

  // Sleeps until the token stage has run a pass after `seen`; false once stopping.
  bool wait_for_pass(unsigned long seen) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return stopping || passes > seen; });
    return !stopping;
  }

  void run() {
    for (;;) {
      switch (port->wait()) {
        case PortWaiter::Woken::stopped:
          return;
        case PortWaiter::Woken::failed:
          wake();  // the token stage reports what is wrong and closes the port
          return;
        case PortWaiter::Woken::bytes:
          break;
      }
      long count = port->waiting();
      if (count < 0) {
        wake();
        return;
      }
      if (count == 0) continue;  // the token stage took them meanwhile
      if (count == 1) {
        // A lone byte is no chunk (it waits for its partner, or arrived just
        // after a chunk was read): look again in a while rather than
        // spinning on it.
        if (!port->nap(5)) return;
        continue;
      }
      unsigned long seen;
      {
        std::lock_guard<std::mutex> lock(mu);
        seen = passes;
      }
      wake();
      if (!wait_for_pass(seen)) return;
    }
  }
};

Status link_watch_start(const SerialPort& port, std::function<void()> wake,
                        std::shared_ptr<LinkWatch>& out) {
  auto w = std::make_shared<LinkWatch>();
  if (Status s = port_waiter_open(port, w->port); !s) return s;
  w->wake = std::move(wake);
  w->thread = std::thread([raw = w.get()] { raw->run(); });
  out = std::move(w);
  return Status::Ok();
}

void link_watch_rearm(LinkWatch& w) {
  {
    std::lock_guard<std::mutex> lock(w.mu);
    ++w.passes;
  }
  w.cv.notify_one();
}

void link_watch_stop(LinkWatch& w) {
  {
    std::lock_guard<std::mutex> lock(w.mu);
    if (w.stopping && !w.thread.joinable()) return;
    w.stopping = true;
  }
  w.cv.notify_one();
  if (w.port) w.port->interrupt();
  if (w.thread.joinable()) w.thread.join();
}
