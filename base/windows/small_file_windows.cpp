// Opening a small file on Windows: the handle first, then its type. Files
// there have no owners in the POSIX sense, so FileRules::owned keeps every
// file, as before; a link is refused where asked by looking at the name.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/os_error.h"
#include "base/platform.h"
#include "base/small_file.h"

std::FILE* open_small_file(const std::string& path, const FileRules& rules, SmallFile& out,
                           std::uint64_t& size) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!rules.follow_link && fs::is_symlink(fs::symlink_status(file_path(path), ec))) {
    out.status = Status::Error(path + ": a symbolic link, which is not followed here");
    return nullptr;
  }
  std::FILE* f = open_file(path, "rb");
  if (!f) {
    const int e = errno;
    const fs::file_status st = fs::status(file_path(path), ec);
    if (st.type() == fs::file_type::not_found)
      out.missing = true;
    else if (st.type() == fs::file_type::directory)
      out.status = Status::Error(path + ": not a regular file");
    else
      out.status = os_error(path, e);
    out.error = st.type() == fs::file_type::directory ? EISDIR : e;
    return nullptr;
  }
  struct _stat64 st {};
  if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(f);
    out.status = Status::Error(path + ": not a regular file");
    return nullptr;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return f;
}
