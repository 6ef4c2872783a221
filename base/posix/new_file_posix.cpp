#include <fcntl.h>
#include <unistd.h>

#include "base/new_file.h"

std::FILE* create_new_file(const std::string& path) {
  // O_EXCL with O_CREAT fails on any existing name and never follows a link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
