#include "base/small_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

SmallFile read_small_file(const std::string& path, std::size_t limit) {
  namespace fs = std::filesystem;
  SmallFile out;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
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
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    out.status = Status::Error(path + ": " + ec.message());
    return out;
  }
  if (size > limit) {
    out.status = Status::Error(path + ": larger than " + std::to_string(limit) + " bytes");
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.status = Status::Error(path + ": cannot be opened for reading");
    return out;
  }
  // The file may have grown since it was measured: never read past the limit.
  out.bytes.resize(limit + 1);
  in.read(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
  out.bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (out.bytes.size() > limit) {
    out.bytes.clear();
    out.status = Status::Error(path + ": larger than " + std::to_string(limit) + " bytes");
  } else if (in.bad()) {
    out.bytes.clear();
    out.status = Status::Error(path + ": read error");
  }
  return out;
}
