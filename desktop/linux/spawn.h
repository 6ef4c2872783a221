#pragma once
// Starting programs without a shell: each argument reaches the program
// exactly as given, whatever blanks, quotes or shell syntax it holds.
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "base/posix/stop_pipe.h"
#include "base/status.h"
#include "base/stoppable_thread.h"

// The programs a backend started, each watched until it ends by a thread
// of its own rather than a SIGCHLD handler or a waitpid(-1) sweep: it reaps
// only its own child, the moment it ends, and leaves signal handling and
// other children of the process alone.
class Children {
 public:
  Children() = default;
  // Stops watching and waits for the watchers; a program still running
  // goes on, unwatched.
  ~Children() = default;
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  // Starts argv[0] (looked up in PATH) with the arguments and returns at
  // once. The child gets its own process group, so a Ctrl+C on this
  // console does not reach it, and standard input from /dev/null. It is
  // reaped when it ends, so it never lingers as a zombie. Fails when the
  // program cannot be started. A program that ends with a failure status or
  // by a signal is reported later, from its watcher, as one console line
  // that starts with `what` (for example: open "TEST.DOCX").
  Status start(const std::vector<std::string>& argv, const std::string& what = {});

 private:
  struct Watcher {
    bool ended = false;  // under mu_: the child was reaped, or the watch stopped
    StopPipe wake;       // ends the watcher's wait on its stop
    bool wakes = false;  // the pipe was made; else the watcher looks every 0.25 s
    StoppableThread thread;
  };
  std::mutex mu_;
  std::list<Watcher> watchers_;  // under mu_; a node stays where it is while its thread runs
};
