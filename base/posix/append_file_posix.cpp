// Appending on POSIX: the folder is checked before anything is made in it,
// then open(2) without following a final link and without waiting, then
// fstat(2) and the owner rules of what was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/append_file.h"
#include "base/os_error.h"
#include "base/small_file.h"

std::FILE* open_append_file(const std::string& path, Status& why) {
  const auto refuse = [&](const std::string& reason) {
    why = Status::Error(path + ": " + reason);
    return nullptr;
  };
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  if (std::string f = folder_foreign_reason(ec ? "." : folder.string()); !f.empty())
    return refuse(f);
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
  // holding the open until one comes.
  const int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ELOOP) return refuse("a symbolic link, which is not followed here");
    if (errno == ENXIO) return refuse("not a regular file");
    why = os_error(path, errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    why = os_error(path, errno);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return refuse("not a regular file");
  }
  // Writes to a regular file never wait anyway; the stream writes as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "ab");
  if (!file) {
    why = os_error(path, errno);
    close(fd);
    return nullptr;
  }
  if (std::string f = foreign_reason(file, path); !f.empty()) {
    std::fclose(file);
    return refuse(f);
  }
  return file;
}
