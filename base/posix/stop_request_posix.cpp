// Stop requests on POSIX: a handler for SIGINT, SIGTERM and SIGHUP that sets
// a flag and writes one byte to a pipe, so that waits which poll the pipe
// wake at once. A signal handler can reach no state record; this flag and
// this pipe are the one piece of process-wide state the program keeps.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/posix/stop_pipe.h"
#include "base/stop_request.h"

namespace {

std::atomic<bool> g_stopped{false};
int g_pipe[2] = {-1, -1};  // read end, write end; never drained once written

void make_pipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe(g_pipe) != 0) {
      g_pipe[0] = g_pipe[1] = -1;
      return;
    }
    for (int fd : g_pipe) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  });
}

// Async-signal-safe: an atomic store and write(2).
void mark_stopped() {
  const int saved = errno;
  g_stopped.store(true);
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);  // a full pipe is readable already
  }
  errno = saved;
}

void on_signal(int) { mark_stopped(); }

}  // namespace

void stop_requests_install() {
  make_pipe();
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes elsewhere resume; the waits that matter
  // watch the pipe instead of relying on EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A console whose reader went away (`meru | head -1`) is no reason to
  // end: the write fails and the log file goes on. Programs MERU starts get
  // the default back (desktop/linux/spawn.cpp).
  signal(SIGPIPE, SIG_IGN);
}

bool stop_requested() { return g_stopped.load(); }

void request_stop() {
  make_pipe();
  mark_stopped();
}

int stop_request_fd() {
  make_pipe();
  return g_pipe[0];
}

bool sleep_unless_stopped(double seconds) {
  using Clock = std::chrono::steady_clock;
  if (!(seconds > 0)) return stop_requested();
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(std::min(seconds, 86400.0 * 365)));
  const int fd = stop_request_fd();
  while (!stop_requested()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p{fd, POLLIN, 0};
    if (fd < 0) {
      std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
    } else if (poll(&p, 1, static_cast<int>(std::min<long long>(ms, INT_MAX))) < 0 &&
               errno != EINTR) {
      std::this_thread::sleep_until(deadline);
      return stop_requested();
    }
  }
  return true;
}

struct StopWatch::Wake {
  StopPipe pipe;
  bool opened = false;  // without the pipe (no descriptor left) the watch looks every 0.1 s
};

namespace {

// The stop watch's thread: see StopWatch.
void watch(const std::stop_token& stop, const StopWatch::Wake& wake,
           const std::function<void()>& on_stop, double grace_s) {
  using Clock = std::chrono::steady_clock;
  const int fd = stop_request_fd();
  const int look_ms = wake.opened && fd >= 0 ? -1 : 100;
  while (!stop_requested())
    if (wake.pipe.wait(fd, POLLIN, look_ms).stopped || stop.stop_requested()) return;
  if (on_stop) on_stop();
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(grace_s));
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    const int left =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
    if (!wake.pipe.nap(wake.opened ? left : std::min(left, 100)) || stop.stop_requested()) return;
  }
  // The main thread is still busy with something no wait of ours cuts
  // short: the request is honoured all the same. Nothing is flushed: every
  // line went out as it was logged, and a console that does not take text
  // would hold this thread too.
  _exit(0);
}

}  // namespace

StopWatch::StopWatch(std::function<void()> on_stop, double grace_s)
    : wake_(std::make_unique<Wake>()) {
  wake_->opened = wake_->pipe.open("the stop requests").ok();
  const Wake* wake = wake_.get();
  thread_.start([wake, on_stop = std::move(on_stop),
                 grace_s](std::stop_token stop) { watch(stop, *wake, on_stop, grace_s); },
                [wake] { wake->pipe.stop(); });
}

StopWatch::~StopWatch() {
  // After a stop request the grace bounds the rest of the exit too (static
  // destructors, the libraries' exit handlers): the watch runs on, with its
  // wake, until it ends the process or the process has ended.
  if (stop_requested()) {
    thread_.detach();
    (void)wake_.release();
  }
}
