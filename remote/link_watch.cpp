// The link watcher's hand-over with the token stage; the platform's waiter
// does the sleeping on the port.
#include "remote/link_watch.h"

Status LinkWatch::start(const SerialPort& port, std::function<void()> wake,
                        std::unique_ptr<LinkWatch>& out) {
  std::unique_ptr<PortWaiter> waiter;
  if (Status s = port_waiter_open(port, waiter); !s) return s;
  out.reset(new LinkWatch(std::move(waiter), std::move(wake)));
  return Status::Ok();
}

LinkWatch::LinkWatch(std::unique_ptr<PortWaiter> port, std::function<void()> wake)
    : port_(std::move(port)), wake_(std::move(wake)) {
  // A stop ends the wait on the port (and every nap) and the wait for a
  // pass, from the stopping thread.
  thread_.start([this](std::stop_token stop) { run(stop); },
                [this] {
                  port_->interrupt();
                  { std::lock_guard<std::mutex> lock(mu_); }
                  pass_run_.notify_all();
                });
}

void LinkWatch::rearm() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++passes_;
  }
  pass_run_.notify_one();
}

bool LinkWatch::wait_for_pass(const std::stop_token& stop, unsigned long seen) {
  std::unique_lock<std::mutex> lock(mu_);
  pass_run_.wait(lock, [&] { return stop.stop_requested() || passes_ > seen; });
  return !stop.stop_requested();
}

void LinkWatch::run(const std::stop_token& stop) {
  for (;;) {
    switch (port_->wait()) {
      case PortWaiter::Woken::stopped:
        return;
      case PortWaiter::Woken::failed:
        wake_();  // the token stage reports what is wrong and closes the port
        return;
      case PortWaiter::Woken::bytes:
        break;
    }
    const long count = port_->waiting();
    if (count < 0) {
      wake_();
      return;
    }
    if (count == 0) continue;  // the token stage took them meanwhile
    if (count == 1) {
      // A lone byte is no chunk (it waits for its partner, or arrived just
      // after a chunk was read): look again in a while rather than
      // spinning on it.
      if (!port_->nap(5)) return;
      continue;
    }
    unsigned long seen;
    {
      std::lock_guard<std::mutex> lock(mu_);
      seen = passes_;
    }
    wake_();
    if (!wait_for_pass(stop, seen)) return;
  }
}
