#pragma once
// Creating a file that nobody else has made: the call fails when anything
// already stands under the name, a link included (even one that points
// nowhere), so a link planted there can never make the program write
// through it into another file.
#include <cstdio>
#include <string>

// Who may read and write a file that is made.
enum class NewFileAccess {
  usual,       // the user writes, everyone reads (0644 before the umask)
  owner_only,  // the user alone, from the first moment (0600): secrets, tokens
};

// Opens a new, empty file for binary writing, or returns null with errno
// set (EEXIST when the name is taken). Windows has no such modes: the
// user's own folders keep other users out there.
std::FILE* create_new_file(const std::string& path, NewFileAccess access = NewFileAccess::usual);

// Marks `f`, a file made by create_new_file, as in use by this process
// until it is closed, so that remove_if_unused leaves it alone meanwhile.
void hold_file(std::FILE* f);

// Removes the regular file at `path` unless a process holds it (hold_file,
// or on Windows any open): what a process that was killed left behind goes,
// the file of one still running stays. True when it was removed.
bool remove_if_unused(const std::string& path);
