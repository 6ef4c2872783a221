// The file watcher on Linux: inotify on the folder, so that a file replaced
// by a rename (a new inode) is still seen, and a pipe that stops the thread.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "commands/file_watch.h"

struct FileWatch {
  int fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::string file;
  std::function<void()> changed;
  std::thread thread;

  ~FileWatch() {
    file_watch_stop(*this);
    for (int p : stop_pipe)
      if (p >= 0) ::close(p);
    if (fd >= 0) ::close(fd);
  }

  void run() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents & POLLIN) return;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      bool ours = false;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0 && file == e->name) ours = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
      // One call for a burst of events: the reload reads the file as it is now.
      if (ours) changed();
    }
  }
};

Status file_watch_start(const std::string& dir, const std::string& file,
                        std::function<void()> changed, std::shared_ptr<FileWatch>& out) {
  auto w = std::make_shared<FileWatch>();
  w->fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (w->fd < 0 || ::pipe2(w->stop_pipe, O_CLOEXEC) != 0)
    return Status::Error("cannot watch " + file + ": " + std::strerror(errno));
  // A write ends with IN_CLOSE_WRITE, an editor's save-by-rename with
  // IN_MOVED_TO; IN_CREATE is left out, since the write that follows it is
  // the change that counts.
  const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
  if (::inotify_add_watch(w->fd, dir.c_str(), mask) < 0)
    return Status::Error("cannot watch " + file + " in " + dir + ": " + std::strerror(errno));
  w->file = file;
  w->changed = std::move(changed);
  w->thread = std::thread([raw = w.get()] { raw->run(); });
  out = std::move(w);
  return Status::Ok();
}

void file_watch_stop(FileWatch& w) {
  if (!w.thread.joinable()) return;
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(w.stop_pipe[1], &b, 1);
  w.thread.join();
}
