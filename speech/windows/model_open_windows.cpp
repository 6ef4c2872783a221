// The model file on Windows: a folder cannot be opened as a stream, so it
// is named first; what was opened is then checked for a regular file (NUL
// and the console are character devices).
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/os_error.h"
#include "base/platform.h"
#include "speech/model_check.h"

OpenedModel open_model_file(const std::string& path) {
  OpenedModel m;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(file_path(path), ec);
  if (st.type() == std::filesystem::file_type::not_found) {
    m.status = speech_model_problem(path, "is missing");
    return m;
  }
  if (st.type() == std::filesystem::file_type::directory) {
    m.status = speech_model_problem(path, "is a folder, not a model file");
    return m;
  }
  m.file = open_file(path, "rb");
  if (!m.file) {
    m.status = speech_model_problem(path, "cannot be read (" + os_error("", errno).message + ")");
    return m;
  }
  struct _stat64 info {};
  if (_fstat64(_fileno(m.file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(m.file);
    m.file = nullptr;
    m.status = speech_model_problem(path, "is a device, not a model file");
    return m;
  }
  m.size = static_cast<std::uint64_t>(info.st_size);
  return m;
}
