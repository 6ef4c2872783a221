// Folder changes on Linux: inotify on the folder, ended by a stop pipe.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/posix/stop_pipe.h"
#include "commands/folder_changes.h"

namespace {

// inotify_init1 reports both the user's limit of inotify instances and the
// process's limit of descriptors as EMFILE ("Too many open files"); a free
// descriptor tells them apart.
Status init_error(const std::string& context, int e) {
  if (e != EMFILE) return os_error(context, e);
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return os_error(context, e);
  ::close(probe);
  return Status::Error(context +
                       ": the user's limit of inotify instances is reached "
                       "(fs.inotify.max_user_instances)");
}

class InotifyChanges final : public FolderChanges {
 public:
  explicit InotifyChanges(std::string file) : file_(std::move(file)) {}
  ~InotifyChanges() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status open(const std::string& dir) {
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0) return init_error("cannot watch " + file_, errno);
    // A write ends with IN_CLOSE_WRITE, an editor's save-by-rename with
    // IN_MOVED_TO; IN_CREATE is left out, since the write that follows it is
    // the change that counts.
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
    if (::inotify_add_watch(fd_, dir.c_str(), mask) < 0) {
      const int e = errno;
      const std::string context = "cannot watch " + file_ + " in " + dir;
      if (e != ENOSPC) return os_error(context, e);
      return Status::Error(context +
                           ": the user's limit of inotify watches is reached "
                           "(fs.inotify.max_user_watches)");
    }
    return stop_.open(file_);
  }

  Burst next() override {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const StopPipe::Woken w = stop_.wait(fd_, POLLIN);
      if (w.stopped || w.failed) return Burst::ended;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return Burst::ended;
      }
      bool ours = false;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0 && file_ == e->name) ours = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
      return ours ? Burst::ours : Burst::others;
    }
  }

  void interrupt() override { stop_.stop(); }

 private:
  std::string file_;
  int fd_ = -1;
  StopPipe stop_;
};

}  // namespace

Status folder_changes_open(const std::string& dir, const std::string& file,
                           std::unique_ptr<FolderChanges>& out) {
  auto changes = std::make_unique<InotifyChanges>(file);
  if (Status s = changes->open(dir); !s) return s;
  out = std::move(changes);
  return Status::Ok();
}
