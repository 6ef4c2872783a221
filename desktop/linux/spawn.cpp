#include "desktop/linux/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/console_text.h"
#include "base/log.h"

extern char** environ;

namespace {

// One waiting thread per child rather than a SIGCHLD handler or a
// waitpid(-1) sweep: it reaps only our own child, the moment it ends, and
// leaves signal handling and other children of the process alone.
void reap_when_done(pid_t pid, std::string what, std::string program) {
  std::thread([pid, what = std::move(what), program = std::move(program)] {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid) return;
    // The launcher accepted nothing: without this line the user would wait
    // for a window that never comes.
    const std::string head = (what.empty() ? program : what) + ": " + program;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      log_line(head + " ended with status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
      log_line(head + " was ended by signal " + std::to_string(WTERMSIG(status)));
  }).detach();
}

}  // namespace

Status spawn_detached(const std::vector<std::string>& argv, const std::string& what) {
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
  if (rc != 0) return Status::Error("cannot start " + argv[0] + ": " + std::strerror(rc));
  reap_when_done(pid, what, visible_text(argv[0]));
  return Status::Ok();
}
