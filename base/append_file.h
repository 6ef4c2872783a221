#pragma once
// Opening a file to append to (the log) without trusting what stands under
// its name: a symbolic link in its place is refused, never followed (another
// user's link would make the program append to a file of the user's, such as
// a shell's start-up file); the open never waits (a FIFO nobody reads); only
// a regular file is kept; and the file is made, or appended to, only where
// no other user could have planted or replaced it (FileRules::owned's rule,
// base/small_file.h).
#include <cstdio>
#include <string>

#include "base/status.h"

// Opens the file at `path` for appending, making it (readable by all,
// written by the user) when it is missing. Null with `why` set, naming the
// path and the reason, when it may not be written; nothing is made then.
std::FILE* open_append_file(const std::string& path, Status& why);
