#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/new_file.h"

std::FILE* create_new_file(const std::string& path, NewFileAccess access) {
  // O_EXCL with O_CREAT fails on any existing name and never follows a link.
  const mode_t mode = access == NewFileAccess::owner_only ? 0600 : 0644;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

void hold_file(std::FILE* f) {
  // An advisory lock that the kernel drops with the last descriptor: a
  // killed process holds nothing.
  if (f) flock(fileno(f), LOCK_EX | LOCK_NB);
}

bool remove_if_unused(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool removed = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
    removed = unlink(path.c_str()) == 0;
  close(fd);
  return removed;
}
