// Where the installed demo files are on Linux.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "app/home_folder.h"

#ifndef MERU_DATA_DIR
#error "MERU_DATA_DIR is set by the build (the installed share/meru folder)"
#endif

namespace fs = std::filesystem;

std::vector<fs::path> installed_demo_folders() {
  std::vector<fs::path> folders;
  // Beside the binary first (BIN/../share/meru/demo), so an installed tree
  // works wherever it was unpacked; then the folder the build installs to.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(self.parent_path().parent_path() / "share" / "meru" / "demo");
  const fs::path built_in = fs::path(MERU_DATA_DIR) / "demo";
  if (folders.empty() || folders.front() != built_in) folders.push_back(built_in);
  // A build in a source tree (SOURCE/build/meru), never installed: the
  // tree's own demo files.
  if (!ec) folders.push_back(self.parent_path().parent_path() / "assets");
  return folders;
}

Status check_own_folder(const fs::path& folder) {
  struct stat here {};
  if (lstat(folder.c_str(), &here) != 0) return Status::Ok();  // made anew, as the user's
  const bool link = S_ISLNK(here.st_mode);
  struct stat st {};
  if (link && stat(folder.c_str(), &st) != 0) return Status::Ok();  // a dangling link is not made
  if (!link) st = here;
  if (st.st_uid == geteuid()) return Status::Ok();
  const std::string owner = "another user (uid " + std::to_string(st.st_uid) + ")";
  return Status::Error("meru --home: " + folder.string() +
                       (link ? " is a link to a folder of " : " belongs to ") + owner +
                       "; MERU works only in a folder of your own");
}
