// The file watcher's thread; the platform's folder notification does the
// sleeping.
#include "commands/file_watch.h"

Status FileWatch::start(const std::string& dir, const std::string& file,
                        std::function<void()> changed, std::unique_ptr<FileWatch>& out) {
  std::unique_ptr<FileWatch> w(new FileWatch);
  if (Status s = folder_changes_open(dir, file, w->changes_); !s) return s;
  w->changed_ = std::move(changed);
  FileWatch* raw = w.get();
  // The stop interrupts the notification, which then reports the end.
  w->thread_.start([raw](std::stop_token) { raw->run(); }, [raw] { raw->changes_->interrupt(); });
  out = std::move(w);
  return Status::Ok();
}

void FileWatch::run() {
  for (;;) {
    switch (changes_->next()) {
      case FolderChanges::Burst::ours:
        // One call for a burst of events: the reload reads the file as it is now.
        changed_();
        break;
      case FolderChanges::Burst::others:
        break;
      case FolderChanges::Burst::ended:
        return;
    }
  }
}
