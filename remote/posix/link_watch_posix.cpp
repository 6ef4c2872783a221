// The link watcher on POSIX: poll() on the port and on a pipe that stops it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "remote/link_watch.h"

struct LinkWatch {
  int port_fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::function<void()> wake;
  std::mutex mu;
  std::condition_variable cv;
  unsigned long passes = 0;  // token stage passes so far (guarded by mu)
  bool stopping = false;     // guarded by mu
  std::thread thread;

  ~LinkWatch() {
    link_watch_stop(*this);
    for (int fd : stop_pipe)
      if (fd >= 0) ::close(fd);
  }

  // Sleeps until the token stage has run a pass after `seen`; false once stopping.
  bool wait_for_pass(unsigned long seen) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return stopping || passes > seen; });
    return !stopping;
  }

  // Sleeps up to `ms` on the stop pipe alone; false once stopping.
  bool nap(int ms) {
    pollfd p{stop_pipe[0], POLLIN, 0};
    ::poll(&p, 1, ms);
    return !(p.revents & POLLIN);
  }

  void run() {
    for (;;) {
      pollfd p[2] = {{port_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        wake();  // let the token stage find out what is wrong with the port
        return;
      }
      if (p[1].revents & POLLIN) return;
      if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        wake();  // the token stage reports the hang-up and closes the port
        return;
      }
      int count = 0;
      if (::ioctl(port_fd, FIONREAD, &count) != 0) {
        wake();
        return;
      }
      if (count == 0) continue;  // the token stage took them meanwhile
      if (count == 1) {
        // Only where poll() ignores VMIN (not Linux) or when a byte arrived
        // just after a chunk was read: a lone byte is no chunk, so look again
        // in a while rather than spinning on it.
        if (!nap(5)) return;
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
  if (::pipe2(w->stop_pipe, O_CLOEXEC) != 0)
    return Status::Error(std::string("could not watch port ") + port.name + ": " +
                         std::strerror(errno));
  w->port_fd = static_cast<int>(port.handle);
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
  if (w.stop_pipe[1] >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(w.stop_pipe[1], &b, 1);
  }
  if (w.thread.joinable()) w.thread.join();
}
