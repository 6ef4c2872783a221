// Who could have written a small file on POSIX, for files that decide what
// the program runs: the ownership rules of OpenSSH's StrictModes.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "base/os_error.h"
#include "base/small_file.h"

namespace {

// A group of the user's alone: Debian gives each user a group of their own
// name and sets the group write bit by default (umask 002), and such a file
// is no more writable by others than one without the bit.
bool private_group(gid_t gid, uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* user = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &user) != 0 || !user) return false;
  if (user->pw_gid != gid) return false;
  const std::string name = user->pw_name;
  std::vector<char> gbuf(65536);
  group gr{};
  group* g = nullptr;
  if (getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &g) != 0 || !g) return false;
  if (name != g->gr_name) return false;
  for (char** m = g->gr_mem; m && *m; ++m)
    if (name != *m) return false;
  return true;
}

bool others_can_write(const struct stat& st, uid_t uid) {
  if (st.st_mode & S_IWOTH) return true;
  return (st.st_mode & S_IWGRP) && !private_group(st.st_gid, uid);
}

bool trusted_owner(uid_t owner, uid_t uid) { return owner == uid || owner == 0; }

// The folder that holds the file actually opened: through a link that is
// the link's target's folder, which decides who could replace it.
std::string folder_of(int fd, const std::string& path) {
  char buf[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(proc.c_str(), buf, sizeof buf - 1);
  std::string real = n > 0 && buf[0] == '/' ? std::string(buf, static_cast<std::size_t>(n)) : path;
  const std::size_t slash = real.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : real.substr(0, slash);
}

}  // namespace

std::string foreign_reason(std::FILE* file, const std::string& path) {
  const int fd = fileno(file);
  struct stat st {};
  if (fstat(fd, &st) != 0) return os_error("it cannot be checked", errno).message;
  const uid_t uid = geteuid();
  if (!trusted_owner(st.st_uid, uid))
    return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
  if (others_can_write(st, uid)) return "writable by other users";
  return folder_foreign_reason(folder_of(fd, path));
}

std::string folder_foreign_reason(const std::string& folder) {
  const uid_t uid = geteuid();
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0)
    return os_error("its folder " + folder + " cannot be checked", errno).message;
  if (!trusted_owner(dir.st_uid, uid))
    return "its folder " + folder + " belongs to another user (uid " + std::to_string(dir.st_uid) +
           ")";
  // In a sticky folder only a file's owner (or the folder's) may rename or
  // remove it, so others can add files there but not replace this one.
  if (others_can_write(dir, uid) && !(dir.st_mode & S_ISVTX))
    return "its folder " + folder + " is writable by other users";
  return {};
}
