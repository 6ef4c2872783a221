#include "base/small_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/platform.h"

SmallFile read_small_file(const std::string& path, std::size_t limit) {
  namespace fs = std::filesystem;
  SmallFile out;
  std::error_code ec;
  const fs::file_status st = fs::status(file_path(path), ec);
  if (st.type() == fs::file_type::not_found) {
    out.missing = true;
    return out;
  }
  if (ec) {
    out.status = Status::Error(path + ": " + ec.message());
    return out;
  }
  if (st.type() != fs::file_type::regular) {
    out.status = Status::Error(path + ": not a regular file");
    return out;
  }
  const std::uintmax_t size = fs::file_size(file_path(path), ec);
  if (ec) {
    out.status = Status::Error(path + ": " + ec.message());
    return out;
  }
  if (size > limit) {
    out.status = Status::Error(path + ": larger than " + std::to_string(limit) + " bytes");
    return out;
  }
  std::FILE* in = open_file(path, "rb");
  if (!in) {
    out.status = Status::Error(path + ": " + std::strerror(errno));
    return out;
  }
  // Read in blocks as far as the file goes: a buffer of the limit's size
  // would cost the limit in memory for every small file. The file may have
  // grown since it was measured: never read past the limit.
  out.bytes.reserve(static_cast<std::size_t>(size));
  char block[65536];
  std::size_t got;
  while (out.bytes.size() <= limit &&
         (got = std::fread(block, 1, std::min(sizeof block, limit + 1 - out.bytes.size()), in)) > 0)
    out.bytes.append(block, got);
  const int read_errno = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (out.bytes.size() > limit) {
    out.bytes.clear();
    out.status = Status::Error(path + ": larger than " + std::to_string(limit) + " bytes");
  } else if (read_errno != 0) {
    out.bytes.clear();
    out.status = Status::Error(path + ": " + std::strerror(read_errno));
  }
  return out;
}
