// The model file on POSIX: open(2) without blocking and without taking a
// terminal, then fstat(2) of what was opened, so that what is checked and
// loaded is the file that was opened, whatever is renamed into place later.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "speech/model_check.h"

namespace {

const char* what_it_is(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a model file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a model file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a model file";
  if (S_ISSOCK(mode)) return "is a socket, not a model file";
  return "is not a regular file";
}

}  // namespace

OpenedModel open_model_file(const std::string& path) {
  OpenedModel m;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR)
      m.status = speech_model_problem(path, "is missing");
    else if (e == ENXIO)  // a socket, or a FIFO nobody writes to as O_WRONLY would see
      m.status = speech_model_problem(path, "is a socket, not a model file");
    else
      m.status = speech_model_problem(path, "cannot be read (" + os_error("", e).message + ")");
    return m;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    m.status = speech_model_problem(path, "cannot be read (" + os_error("", errno).message + ")");
  } else if (!S_ISREG(st.st_mode)) {
    m.status = speech_model_problem(path, what_it_is(st.st_mode));
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m.file = fdopen(fd, "rb");
    if (!m.file)
      m.status = speech_model_problem(path, "cannot be read (" + os_error("", errno).message + ")");
    m.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (!m.file) close(fd);
  return m;
}
