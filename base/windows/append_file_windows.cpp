// Appending on Windows: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT opens
// a symbolic link (or junction) itself instead of what it points to, so a
// link in the file's place is seen and refused; then only a disk file is
// kept. Windows has no owners in the POSIX sense (FileRules::owned).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "base/append_file.h"
#include "base/windows/win_text.h"

std::FILE* open_append_file(const std::string& path, Status& why) {
  const auto refuse = [&](HANDLE h, const std::string& reason) {
    CloseHandle(h);
    why = Status::Error(path + ": " + reason);
    return nullptr;
  };
  const HANDLE h = CreateFileW(
      widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = os_error(path, GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return refuse(h, "it cannot be checked");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return refuse(h, "a symbolic link, which is not followed here");
  if (GetFileType(h) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return refuse(h, "not a regular file");
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) return refuse(h, "it cannot be opened as a stream");
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) {
    _close(fd);  // closes the handle too
    why = Status::Error(path + ": it cannot be opened as a stream");
  }
  return file;
}
