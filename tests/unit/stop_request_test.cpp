// Stop requests: every wait ends early once one is made, and a process whose
// main thread is stuck in something no wait of ours can cut short still ends
// in time with status 0. A request is never taken back, so each case that
// makes one runs in a child process of its own.
#include "base/stop_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs `body` in a child; returns its exit status (-1 when killed) once it
// ended or after 20 s (then it is killed).
int in_child(const std::function<int()>& body, double& took) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (seconds_since(start) > 20) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  took = seconds_since(start);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopRequest, WithoutARequestASleepLastsItsTime) {
  const auto start = Clock::now();
  EXPECT_FALSE(sleep_unless_stopped(0.2));
  EXPECT_GE(seconds_since(start), 0.2);
  EXPECT_FALSE(stop_requested());
}

TEST(StopRequest, ASignalEndsASleepAtOnceAndWakesPollers) {
  double took = 0;
  const int status = in_child(
      [] {
        stop_requests_install();
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          kill(getpid(), SIGTERM);  // handled: the process is not ended by it
        }).detach();
        const auto start = Clock::now();
        if (!sleep_unless_stopped(30)) return 2;
        if (seconds_since(start) > 10) return 3;
        pollfd p{stop_request_fd(), POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return 4;  // stays readable for every waiter
        return stop_requested() && sleep_unless_stopped(30) ? 0 : 5;
      },
      took);
  EXPECT_EQ(status, 0);
  EXPECT_LT(took, 10);
}

TEST(StopRequest, TheWatcherEndsABusyProcessWithStatus0) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    double took = 0;
    const int status = in_child(
        [&]() -> int {
          stop_requests_install();
          const StopWatch watch(
              [&] {
                const char byte = 1;
                [[maybe_unused]] ssize_t n = write(told[1], &byte, 1);
              },
              0.4);
          kill(getpid(), sig);
          // Busy with something no stop request reaches.
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
        },
        took);
    EXPECT_EQ(status, 0);
    EXPECT_LT(took, 10);
    char byte = 0;
    EXPECT_EQ(read(told[0], &byte, 1), 1) << "the program was not asked to end first";
    close(told[0]);
    close(told[1]);
  }
}

}  // namespace
