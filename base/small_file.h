#pragma once
// Reading the small text files of the working directory (settings, commands,
// com.txt) without trusting them: the file is opened first, without waiting
// (a FIFO would block the open itself) and without taking a terminal, and
// only then is the open descriptor checked, so that whatever is renamed into
// place meanwhile is the thing checked. Only regular files are read, and
// only up to a limit.
#include <cstddef>
#include <cstdio>
#include <string>

#include "base/status.h"

struct SmallFile {
  bool missing = false;  // there is no file of that name (not an error)
  Status status;         // why it could not be read (when not missing)
  std::string bytes;     // the whole file (when ok)
  int error = 0;  // the system's error number behind the status, if one (EISDIR for a folder)
};

// What a caller asks of the file beyond being a regular one.
struct FileRules {
  bool follow_link = true;  // false: a symbolic link in the file's place is refused
  // Only a file that no other user could have written or replaced: owned by
  // the user (or root), writable by no one else, in a folder no one else can
  // change (a sticky folder such as /tmp is fine for such a file). A file
  // that tells the program what to run must pass this (POSIX; Windows has
  // no such owners and keeps every file).
  bool owned = false;
};

// Reads the file at `path` whole when it is a regular file of at most
// `limit` bytes. The status names the path and the reason otherwise.
SmallFile read_small_file(const std::string& path, std::size_t limit, const FileRules& rules = {});

// The first `count` bytes of the regular file at `path` (all of it when it
// is shorter); what lies beyond is never read.
SmallFile read_file_start(const std::string& path, std::size_t count);

// Platform part of FileRules::owned: why someone other than the user could
// have written or replaced the open `file` (named `path`), or empty when no
// one could.
std::string foreign_reason(std::FILE* file, const std::string& path);

// The folder part of that rule, for a file about to be made there: why
// someone other than the user could add, rename or remove files in
// `folder` ("its folder F belongs to another user (uid N)", "its folder F is
// writable by other users"), or empty when no one could (POSIX; empty on
// Windows). A sticky folder passes, as for a file that is there already:
// others may add files there, which the file's own check then refuses, but
// they cannot replace one of the user's.
std::string folder_foreign_reason(const std::string& folder);
