#pragma once
// Watching one file of a folder for changes: written and closed, replaced by
// a rename (as editors save), created or deleted. A thread sleeps in the
// operating system's change notification (inotify on Linux) and calls
// `changed` for each change it sees; it never reads the file itself.
#include <functional>
#include <memory>
#include <string>

#include "base/status.h"

struct FileWatch;

// Starts watching `file` in the folder `dir`. `changed` is called from the
// watcher's thread. Fails when the system cannot watch the folder.
Status file_watch_start(const std::string& dir, const std::string& file,
                        std::function<void()> changed, std::shared_ptr<FileWatch>& out);
// Stops the thread and waits for it. Also done when the last owner lets go.
void file_watch_stop(FileWatch& w);
