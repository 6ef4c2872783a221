#pragma once
// Reading the small text files of the working directory (settings, commands)
// without trusting them: only regular files are read (a FIFO or a device in
// their place would block start-up or never end), and only up to a limit.
#include <cstddef>
#include <string>

#include "base/status.h"

struct SmallFile {
  bool missing = false;  // there is no file of that name (not an error)
  Status status;         // why it could not be read (when not missing)
  std::string bytes;     // the whole file (when ok)
};

// Reads the file at `path` whole when it is a regular file of at most
// `limit` bytes. The status names the path and the reason otherwise.
SmallFile read_small_file(const std::string& path, std::size_t limit);
