#include "desktop/linux/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/console_text.h"
#include "base/log.h"
#include "base/os_error.h"
#include "base/posix/stop_pipe.h"

extern char** environ;

namespace {

// Waits until the child `pid` has ended and reaps it, giving its status;
// false when `stop` came first (the child is left running) or the child is
// not ours to reap. The stop writes to `wake` when `wakes`.
bool reap(pid_t pid, int& status, const std::stop_token& stop, const StopPipe& wake, bool wakes) {
  // Readable once the child has ended.
  const int ended = wakes ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
  bool reaped = false;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      reaped = true;
      break;
    }
    if ((r < 0 && errno != EINTR) || stop.stop_requested()) break;
    // Without a process descriptor (Linux before 5.3, or no descriptor
    // left) a look every quarter of a second.
    (void)wake.wait(ended, POLLIN, ended >= 0 ? -1 : 250);
  }
  if (ended >= 0) ::close(ended);
  return reaped;
}

}  // namespace

Status Children::start(const std::vector<std::string>& argv, const std::string& what) {
  if (argv.empty() || argv[0].empty()) return Status::Error("no program given");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and default dispositions,
  // whatever the media layer changed in this process.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &files, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return os_error("cannot start " + argv[0], rc);

  const std::string program = visible_text(argv[0]);
  const std::string head = (what.empty() ? program : what) + ": " + program;
  std::lock_guard<std::mutex> lock(mu_);
  // Watchers whose child has ended are done with; joining them is quick.
  watchers_.remove_if([](const Watcher& w) { return w.ended; });
  Watcher& w = watchers_.emplace_back();
  w.wakes = w.wake.open("a started program").ok();
  w.thread.start(
      [this, &w, pid, head](std::stop_token stop) {
        int status = 0;
        if (reap(pid, status, stop, w.wake, w.wakes)) {
          // The launcher accepted nothing: without this line the user would
          // wait for a window that never comes.
          if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            log_line(head + " ended with status " + std::to_string(WEXITSTATUS(status)));
          else if (WIFSIGNALED(status))
            log_line(head + " was ended by signal " + std::to_string(WTERMSIG(status)));
        }
        std::lock_guard<std::mutex> done(mu_);
        w.ended = true;
      },
      [&w] { w.wake.stop(); });
  return Status::Ok();
}
