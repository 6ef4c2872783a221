#include "base/posix/stop_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"

StopPipe::~StopPipe() {
  if (read_end_ >= 0) ::close(read_end_);
  if (write_end_ >= 0) ::close(write_end_);
}

Status StopPipe::open(const std::string& what) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return os_error("cannot watch " + what, errno);
  read_end_ = ends[0];
  write_end_ = ends[1];
  return Status::Ok();
}

StopPipe::Woken StopPipe::wait(int fd, short events, int ms) const {
  // A negative descriptor is ignored by poll(): nap() waits on the pipe alone.
  pollfd p[2] = {{fd, events, 0}, {read_end_, POLLIN, 0}};
  Woken woken;
  for (;;) {
    if (::poll(p, 2, ms) >= 0) break;
    if (errno != EINTR) {
      woken.failed = true;
      return woken;
    }
  }
  woken.stopped = (p[1].revents & POLLIN) != 0;
  woken.revents = p[0].revents;
  return woken;
}

void StopPipe::stop() const {
  // The pipe is never drained: one byte keeps every later wait short.
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(write_end_, &b, 1);
}
