/*
 * Runs a child program with its standard output, and on request its standard input, joined to this
 * process by pipes. start() sets the pid and the pipe ends; the two readers share one buffer, so
 * what read_line() has read beyond its line is still there for the next call of either. stop() and
 * wait() both reap the child and set pid back to -1, which tells the destructor that nothing is
 * left to end.
 */
#include "support/child_process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point after(double s) {
  // The cast is needed because a count of seconds in floating point does not convert implicitly to
  // the clock's integer ticks.
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

ChildProcess::~ChildProcess() {
  if (pid > 0) stop();
  if (out >= 0) ::close(out);
  close_input();
}

bool ChildProcess::start(const std::vector<std::string>& argv, bool with_input) {
  int o[2], i[2] = {-1, -1};
  if (pipe(o) != 0) return false;
  if (with_input && pipe(i) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, o[1], 1);
  posix_spawn_file_actions_addclose(&fa, o[0]);
  if (with_input) {
    posix_spawn_file_actions_adddup2(&fa, i[0], 0);
    posix_spawn_file_actions_addclose(&fa, i[1]);
  }
  // The argument array only points into the strings of argv, which outlive the spawn call; the
  // null pointer marks its end.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(o[1]);
  out = o[0];
  if (with_input) {
    ::close(i[0]);
    in = i[1];
  }
  // After a failed spawn the pid must be -1, so that stop() signals nothing; the pipe ends kept
  // above are closed by the destructor.
  if (rc != 0) pid = -1;
  return rc == 0;
}

bool ChildProcess::read_line(std::string& line, double seconds) {
  auto deadline = after(seconds);
  for (;;) {
    // The buffer is searched before the deadline is checked, so a line already read is returned
    // even with zero seconds.
    if (auto nl = buffer.find('\n'); nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out, POLLIN, 0};
    // A timeout and an interrupted poll both go round again, where the deadline decides.
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(out, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, std::size_t(n));
  }
}

std::string ChildProcess::read_all(double seconds) {
  auto deadline = after(seconds);
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{out, POLLIN, 0};
    // The time left is cut to whole milliseconds: with 0.4 ms to go it is 0, and without the added
    // 1 the loop would spin until the deadline.
    if (poll(&p, 1, int(left.count()) + 1) <= 0) continue;
    char chunk[65536];
    ssize_t n = ::read(out, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, std::size_t(n));
  }
  std::string all;
  all.swap(buffer);
  return all;
}

void ChildProcess::close_input() {
  if (in >= 0) ::close(in);
  in = -1;
}

int ChildProcess::stop() {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  int status = 0;
  // Reaps the child, so that it does not stay a zombie; this blocks until it has ended.
  waitpid(pid, &status, 0);
  pid = -1;
  return status;
}

int ChildProcess::wait(double seconds) {
  auto deadline = after(seconds);
  while (pid > 0 && Clock::now() < deadline) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so it is asked again every 10 ms until the
    // deadline.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int count_zombie_children() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  const std::string me = std::to_string(getpid());
  while (dirent* e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    // Counting from the last parenthesis finds the fields for odd names too: "12 (a) b) Z 7"
    // leaves " Z 7", so the state is Z and the parent 7.
    std::istringstream rest(text.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++zombies;
  }
  closedir(proc);
  return zombies;
}
