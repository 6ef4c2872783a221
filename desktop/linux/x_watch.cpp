#include "desktop/linux/x_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

struct XWatch {
  int fd = -1;
  int stop_pipe[2] = {-1, -1};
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
      pollfd p[2] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents & POLLIN) return;
      if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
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
    if (stop_pipe[1] >= 0) {
      char b = 1;
      [[maybe_unused]] ssize_t n = ::write(stop_pipe[1], &b, 1);
    }
    if (thread.joinable()) thread.join();
    for (int p : stop_pipe)
      if (p >= 0) ::close(p);
  }
};

XWatchPtr x_watch_start(int fd) {
  XWatchPtr w(new XWatch, [](XWatch* p) { delete p; });
  w->fd = fd;
  if (::pipe2(w->stop_pipe, O_CLOEXEC) != 0) return {nullptr, [](XWatch*) {}};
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
