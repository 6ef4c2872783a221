#include "base/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "base/os_error.h"
#include "base/platform.h"

namespace fs = std::filesystem;

namespace {

// Creates a new file beside `path` that nobody else has made: a name
// already taken (an earlier leftover, or a link planted to make us write
// through it to a file of someone else's) is never opened; another fresh
// name is tried instead.
std::FILE* create_fresh_beside(const std::string& path, NewFileAccess access, std::string& fresh) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    fresh = path + suffix;
    if (std::FILE* f = create_new_file(fresh, access)) return f;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

Status write_replacing(const std::string& path, std::string_view bytes, NewFileAccess access) {
  std::string part;
  std::FILE* f = create_fresh_beside(path, access, part);
  if (!f) return os_error("cannot write " + path, errno);
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  const int failed_errno = wrote ? errno : write_errno;
  std::error_code ec;
  if (!wrote || !closed) {
    fs::remove(file_path(part), ec);
    return os_error("cannot write " + path, failed_errno);
  }
  // Renaming replaces whatever stands at `path`, a link too, never its target.
  fs::rename(file_path(part), file_path(path), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(file_path(part), ignored);
    return Status::Error("cannot write " + path + ": " + ec.message());
  }
  return Status::Ok();
}

Status make_owner_only_folders(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> missing;
  for (fs::path p = folder; !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(folder, ec);
  if (ec) return Status::Error("cannot create the folder " + folder.string() + ": " + ec.message());
  for (const fs::path& p : missing) fs::permissions(p, fs::perms::owner_all, ec);
  return Status::Ok();
}
