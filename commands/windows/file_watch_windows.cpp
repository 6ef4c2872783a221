// The file watcher on Windows: ReadDirectoryChangesW on the folder, so that
// a file replaced by a rename is still seen, and an event that stops the
// thread.
#include <windows.h>

#include <thread>

#include "base/windows/win_text.h"
#include "commands/file_watch.h"

struct FileWatch {
  HANDLE dir = INVALID_HANDLE_VALUE;
  HANDLE stop_event = nullptr;
  HANDLE io_event = nullptr;
  std::wstring file;
  std::function<void()> changed;
  std::thread thread;

  ~FileWatch() {
    file_watch_stop(*this);
    if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
    if (stop_event) CloseHandle(stop_event);
    if (io_event) CloseHandle(io_event);
  }

  // Names compare as the file system does: without regard to case.
  bool is_ours(const FILE_NOTIFY_INFORMATION& e) const {
    const int n = static_cast<int>(e.FileNameLength / sizeof(wchar_t));
    return CompareStringOrdinal(e.FileName, n, file.c_str(), static_cast<int>(file.size()), TRUE) ==
           CSTR_EQUAL;
  }

  void run() {
    alignas(DWORD) char buf[8192];
    // A write shows as a change of its last-write time or size, an editor's
    // save-by-rename and a deletion as a change of the name.
    const DWORD filter =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    for (;;) {
      OVERLAPPED ov{};
      ov.hEvent = io_event;
      ResetEvent(io_event);
      if (!ReadDirectoryChangesW(dir, buf, sizeof buf, FALSE, filter, nullptr, &ov, nullptr))
        return;
      HANDLE both[2] = {io_event, stop_event};
      DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
      DWORD n = 0;
      if (which != WAIT_OBJECT_0) {
        CancelIo(dir);
        GetOverlappedResult(dir, &ov, &n, TRUE);  // the buffer must outlive the request
        return;
      }
      if (!GetOverlappedResult(dir, &ov, &n, FALSE)) return;
      // n == 0: more changes than the buffer held; the file may be among them.
      bool ours = n == 0;
      for (DWORD at = 0; n > 0;) {
        const auto* e = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buf + at);
        if (is_ours(*e)) ours = true;
        if (e->NextEntryOffset == 0) break;
        at += e->NextEntryOffset;
      }
      // One call for a burst of events: the reload reads the file as it is now.
      if (ours) changed();
    }
  }
};

Status file_watch_start(const std::string& dir, const std::string& file,
                        std::function<void()> changed, std::shared_ptr<FileWatch>& out) {
  auto w = std::make_shared<FileWatch>();
  w->dir = CreateFileW(widen(dir).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (w->dir == INVALID_HANDLE_VALUE)
    return Status::Error("cannot watch " + file + " in " + dir + ": " +
                         win_error_text(GetLastError()));
  w->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  w->io_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!w->stop_event || !w->io_event)
    return Status::Error("cannot watch " + file + ": " + win_error_text(GetLastError()));
  w->file = widen(file);
  w->changed = std::move(changed);
  w->thread = std::thread([raw = w.get()] { raw->run(); });
  out = std::move(w);
  return Status::Ok();
}

void file_watch_stop(FileWatch& w) {
  if (!w.thread.joinable()) return;
  SetEvent(w.stop_event);
  w.thread.join();
}
