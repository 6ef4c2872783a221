// Opening a regular file on Windows: a folder cannot be opened as a stream,
// so a failed open asks the name what stands there; what was opened is then
// checked for a regular file (NUL and the console are character devices).
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/platform.h"
#include "base/regular_file.h"

OpenedFile open_regular_file(const std::string& path, bool follow_link) {
  namespace fs = std::filesystem;
  OpenedFile r;
  std::error_code ec;
  if (!follow_link && fs::is_symlink(fs::symlink_status(file_path(path), ec))) {
    r.error = ELOOP;
    return r;
  }
  std::FILE* f = open_file(path, "rb");
  if (!f) {
    const int e = errno;
    const fs::file_type type = fs::status(file_path(path), ec).type();
    if (type == fs::file_type::not_found)
      r.error = ENOENT;
    else if (type == fs::file_type::directory)
      r.kind = FileKind::folder;
    else
      r.error = e;
    return r;
  }
  struct _stat64 st {};
  if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(f);
    r.kind = FileKind::device;  // what opens as a stream here and is no file
    return r;
  }
  r.file = f;
  r.kind = FileKind::regular;
  r.size = static_cast<std::uint64_t>(st.st_size);
  return r;
}
