#include "base/small_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/regular_file.h"

namespace {

// Opens `path` and checks the opened file against `rules`. Null with
// `out.missing` or `out.status` set when it may not be read; else the stream
// and the file's size in `size`.
std::FILE* open_small_file(const std::string& path, const FileRules& rules, SmallFile& out,
                           std::uint64_t& size) {
  OpenedFile opened = open_regular_file(path, rules.follow_link);
  out.error = opened.kind == FileKind::folder ? EISDIR : opened.error;
  if (opened.error == ENOENT) {
    out.missing = true;
    return nullptr;
  }
  std::string why;
  if (opened.error == ELOOP && !rules.follow_link)
    why = "a symbolic link, which is not followed here";
  else if (opened.error != 0)
    why = std::strerror(opened.error);
  else if (!opened.file)
    why = "not a regular file";
  else if (rules.owned)
    why = foreign_reason(opened.file, path);
  if (!why.empty()) {
    if (opened.file) std::fclose(opened.file);
    out.status = Status::Error(path + ": " + why);
    return nullptr;
  }
  size = opened.size;
  return opened.file;
}

// Reads at most `most` bytes in blocks as far as the file goes: a buffer
// of the limit's size would cost the limit in memory for every small file.
void read_blocks(std::FILE* in, std::size_t most, std::uint64_t size, const std::string& path,
                 SmallFile& out) {
  out.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, most)));
  char block[65536];
  std::size_t got;
  while (out.bytes.size() < most &&
         (got = std::fread(block, 1, std::min(sizeof block, most - out.bytes.size()), in)) > 0)
    out.bytes.append(block, got);
  if (std::ferror(in)) {
    const int read_errno = errno;
    out.bytes.clear();
    out.error = read_errno;
    out.status = Status::Error(path + ": " + std::strerror(read_errno));
  }
}

}  // namespace

SmallFile read_small_file(const std::string& path, std::size_t limit, const FileRules& rules) {
  SmallFile out;
  std::uint64_t size = 0;
  std::FILE* in = open_small_file(path, rules, out, size);
  if (!in) return out;
  const std::string too_large = path + ": larger than " + std::to_string(limit) + " bytes";
  if (size > limit) {
    std::fclose(in);
    out.status = Status::Error(too_large);
    return out;
  }
  // The file may have grown since it was measured: one byte past the limit
  // tells, and nothing further is read.
  read_blocks(in, limit + 1, size, path, out);
  std::fclose(in);
  if (out.status && out.bytes.size() > limit) {
    out.bytes.clear();
    out.status = Status::Error(too_large);
  }
  return out;
}

SmallFile read_file_start(const std::string& path, std::size_t count) {
  SmallFile out;
  std::uint64_t size = 0;
  std::FILE* in = open_small_file(path, FileRules{}, out, size);
  if (!in) return out;
  read_blocks(in, count, size, path, out);
  std::fclose(in);
  return out;
}
