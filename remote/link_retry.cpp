#include "remote/link_retry.h"

LinkRetry::LinkRetry(std::string port, int baud, std::function<void()> wake,
                     std::chrono::milliseconds interval)
    : port_(std::move(port)), baud_(baud), wake_(std::move(wake)), interval_(interval) {
  thread_.start([this](std::stop_token stop) { run(stop); },
                [this] {
                  { std::lock_guard<std::mutex> lock(mu_); }
                  stopped_.notify_all();
                });
}

LinkRetry::~LinkRetry() {
  thread_.stop();
  if (found_) serial_close(*found_);
}

std::optional<SerialPort> LinkRetry::take() {
  std::lock_guard<std::mutex> lock(mu_);
  std::optional<SerialPort> out = std::move(found_);
  found_.reset();
  return out;
}

void LinkRetry::run(const std::stop_token& stop) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (stopped_.wait_for(lock, interval_, [&] { return stop.stop_requested(); })) return;
    }
    SerialPort ser;
    // The receiver is not back yet: the next round tries again.
    if (!serial_open(port_, baud_, ser)) continue;
    {
      std::lock_guard<std::mutex> lock(mu_);
      found_ = std::move(ser);
    }
    // Stopped meanwhile: nobody is left to adopt it (the destructor closes it).
    if (!stop.stop_requested()) wake_();
    return;
  }
}
