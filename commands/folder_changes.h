#pragma once
// What the file watcher asks of the platform: sleeping in the operating
// system's change notification for one folder, and telling whether a burst
// of changes touched the watched file. One backend per platform
// (commands/posix, commands/windows); the thread is portable
// (commands/file_watch.cpp).
#include <memory>
#include <string>

#include "base/status.h"

class FolderChanges {
 public:
  enum class Burst { ours, others, ended };

  virtual ~FolderChanges() = default;
  // Sleeps until the folder changes: ours when the watched file is among the
  // changes, ended once interrupted or when the system stops reporting.
  virtual Burst next() = 0;
  // From any thread (the watcher's stop): next() returns ended at once from
  // now on.
  virtual void interrupt() = 0;
};

// Changes of `file` in the folder `dir`, which is watched rather than the
// file so that a file replaced by a rename (as editors save) is still seen.
Status folder_changes_open(const std::string& dir, const std::string& file,
                           std::unique_ptr<FolderChanges>& out);
