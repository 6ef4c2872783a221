/*
 * Retries a serial port on a background thread until it opens, then parks it in `found` and calls
 * `wake`. The owner collects it with link_retry_take; link_retry_stop joins the thread and closes
 * a port left behind.
 */
#include "remote/link_retry.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct LinkRetry {
  std::string port;
  int baud = 0;
  std::function<void()> wake;
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;            // guarded by mu
  std::optional<SerialPort> found;  // opened, not yet taken (guarded by mu)
  std::thread thread;

  ~LinkRetry() { link_retry_stop(*this); }

  void run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mu);
        if (cv.wait_for(lock, kLinkRetryInterval, [this] { return stopping; })) return;
      }
      SerialPort ser;
      // The receiver is not back yet: the next round tries again.
      if (!serial_open(port, baud, ser)) continue;
      {
        std::lock_guard<std::mutex> lock(mu);
        // A stop may have arrived while serial_open ran without the lock.
        if (stopping) {
          serial_close(ser);
          return;
        }
        found = ser;
      }
      // Called with mu released, so a wake that takes the port cannot deadlock.
      wake();
      return;
    }
  }
};

std::shared_ptr<LinkRetry> link_retry_start(const std::string& port, int baud,
                                            std::function<void()> wake) {
  auto r = std::make_shared<LinkRetry>();
  r->port = port;
  r->baud = baud;
  r->wake = std::move(wake);
  r->thread = std::thread([raw = r.get()] { raw->run(); });
  return r;
}

std::optional<SerialPort> link_retry_take(LinkRetry& r) {
  std::lock_guard<std::mutex> lock(r.mu);
  std::optional<SerialPort> out = std::move(r.found);
  // A moved-from optional still holds a value; without the reset, link_retry_stop would close the
  // taken port.
  r.found.reset();
  return out;
}

void link_retry_stop(LinkRetry& r) {
  {
    std::lock_guard<std::mutex> lock(r.mu);
    r.stopping = true;
  }
  r.cv.notify_one();
  // After the join `found` needs no lock against the thread, and a repeated stop finds nothing to
  // do.
  if (r.thread.joinable()) r.thread.join();
  if (r.found) serial_close(*r.found);
  r.found.reset();
}
