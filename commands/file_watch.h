#pragma once
// Watching one file of a folder for changes: written and closed, replaced by
// a rename (as editors save), created or deleted. A thread sleeps in the
// operating system's change notification (inotify on Linux) and calls
// `changed` for each change it sees; it never reads the file itself.
#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "base/stoppable_thread.h"
#include "commands/folder_changes.h"

class FileWatch {
 public:
  // Starts watching `file` in the folder `dir`. `changed` is called from the
  // watcher's thread. Fails when the system cannot watch the folder.
  static Status start(const std::string& dir, const std::string& file,
                      std::function<void()> changed, std::unique_ptr<FileWatch>& out);
  // Stops the thread and waits for it: `changed` is not called any more.
  ~FileWatch() = default;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

 private:
  FileWatch() = default;
  void run();

  std::unique_ptr<FolderChanges> changes_;
  std::function<void()> changed_;
  StoppableThread thread_;  // last: stopped and joined before the rest goes
};
