#pragma once
// A program the test starts and talks to: its standard output is read line
// by line with a time limit, so a test never hangs on a silent peer.
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
  pid_t pid = -1;
  int out = -1;        // read end of the child's standard output
  int in = -1;         // write end of its standard input (closed unless asked for)
  std::string buffer;  // read but not yet returned

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts argv (PATH lookup) with a pipe on standard output, and one on
  // standard input when `with_input`. False when it cannot be started.
  bool start(const std::vector<std::string>& argv, bool with_input = false);
  // The next line without its line feed; false after `seconds` or at end.
  bool read_line(std::string& line, double seconds);
  // Everything until the child closes its output (bounded by `seconds`).
  std::string read_all(double seconds);
  void close_input();
  // SIGTERM, then waits for the child; returns its wait status.
  int stop();
  // Waits for the child to end on its own; -1 after `seconds`.
  int wait(double seconds);
};

// The child processes of this process that have ended but were not reaped.
int count_zombie_children();
