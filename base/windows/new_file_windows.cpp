#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/new_file.h"
#include "base/platform.h"

std::FILE* create_new_file(const std::string& path, NewFileAccess) {
  // _O_EXCL with _O_CREAT fails on any existing name, a symbolic link too.
  // The wide name: the ANSI code page cannot hold every user's folder name
  // (C:\Users\小明\AppData\Roaming).
  const int fd = _wopen(file_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

// A file open in any process cannot be deleted here (files are opened
// without delete sharing): holding it is opening it.
void hold_file(std::FILE*) {}

bool remove_if_unused(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = file_path(path);
  if (std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::regular)
    return false;
  return std::filesystem::remove(p, ec);
}
