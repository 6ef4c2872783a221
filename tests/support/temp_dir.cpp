/*
 * Makes scratch directories for tests and removes them at the end of scope, with TempWorkDir also
 * moving the process into one.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) {
    ADD_FAILURE() << "mkdtemp failed for " << templ;
    return;
  }
  path = templ;
}

TempDir::~TempDir() {
  // Creation failed, so there is nothing to remove.
  if (path.empty()) return;
  std::error_code ec;
  // A test may have taken the permissions away; give them back to remove.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  // Opens up each entry as it is met; symlinks are skipped because permissions() would follow them
  // to targets outside.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (!it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

TempWorkDir::TempWorkDir() {
  previous = fs::current_path().string();
  path = dir.path.string();
  if (!path.empty()) fs::current_path(path);
}

// Runs before the member `dir` is destroyed, so the process has left the directory by the time it
// is removed.
TempWorkDir::~TempWorkDir() {
  std::error_code ec;
  fs::current_path(previous, ec);
}
