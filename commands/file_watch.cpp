// The file watcher's thread; the platform's folder notification does the
// sleeping.
#include "commands/file_watch.h"

#include <thread>

#include "commands/folder_changes.h"

struct FileWatch {
  std::unique_ptr<FolderChanges> changes;
  std::function<void()> changed;
  std::thread thread;

  ~FileWatch() { file_watch_stop(*this); }

  void run() {
    for (;;) {
      switch (changes->next()) {
        case FolderChanges::Burst::ours:
          // One call for a burst of events: the reload reads the file as it is now.
          changed();
          break;
        case FolderChanges::Burst::others:
          break;
        case FolderChanges::Burst::ended:
          return;
      }
    }
  }
};

Status file_watch_start(const std::string& dir, const std::string& file,
                        std::function<void()> changed, std::shared_ptr<FileWatch>& out) {
  auto w = std::make_shared<FileWatch>();
  if (Status s = folder_changes_open(dir, file, w->changes); !s) return s;
  w->changed = std::move(changed);
  w->thread = std::thread([raw = w.get()] { raw->run(); });
  out = std::move(w);
  return Status::Ok();
}

void file_watch_stop(FileWatch& w) {
  if (!w.thread.joinable()) return;
  w.changes->interrupt();
  w.thread.join();
}
