// Opening a regular file on POSIX: open(2) without blocking and without
// taking a terminal, then fstat(2) of what was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/regular_file.h"

namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::other;
}

}  // namespace

OpenedFile open_regular_file(const std::string& path, bool follow_link) {
  OpenedFile r;
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!follow_link) flags |= O_NOFOLLOW;
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    r.error = errno;
  } else if ((r.kind = kind_of(st.st_mode)) == FileKind::regular) {
    // Reads of a regular file never wait anyway; the stream reads as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.file = fdopen(fd, "rb");
    if (r.file)
      r.size = static_cast<std::uint64_t>(st.st_size);
    else
      r.error = errno;
  }
  if (!r.file) close(fd);
  return r;
}
