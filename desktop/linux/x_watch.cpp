#include "desktop/linux/x_watch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/posix/stop_pipe.h"

struct XWatch {
  int fd = -1;
  StopPipe stop;
  std::mutex mu;
  std::condition_variable cv;
  std::function<void()> wake;  // set while armed (guarded by mu)
  bool stopping = false;       // guarded by mu
  std::thread thread;

  void run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return stopping || wake; });
        if (stopping) return;
      }
      const StopPipe::Woken w = stop.wait(fd, POLLIN);
      if (w.stopped || w.failed) return;
      if (!(w.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      std::function<void()> fire;
      {
        std::lock_guard<std::mutex> lock(mu);
        fire = std::move(wake);
        wake = nullptr;
      }
      if (fire) fire();
      // The loop reads the connection on its next pass and arms again
      // before it sleeps; until then readable data is no news.
    }
  }

  ~XWatch() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stopping = true;
    }
    cv.notify_one();
    if (thread.joinable()) {
      stop.stop();
      thread.join();
    }
  }
};

XWatchPtr x_watch_start(int fd) {
  XWatchPtr w(new XWatch, [](XWatch* p) { delete p; });
  w->fd = fd;
  if (!w->stop.open("the X connection")) return {nullptr, [](XWatch*) {}};
  w->thread = std::thread([raw = w.get()] { raw->run(); });
  return w;
}

void x_watch_arm(XWatch& w, std::function<void()> wake) {
  {
    std::lock_guard<std::mutex> lock(w.mu);
    w.wake = std::move(wake);
  }
  w.cv.notify_one();
}
