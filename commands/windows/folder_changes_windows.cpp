// Folder changes on Windows: ReadDirectoryChangesW on the folder, and an
// event that interrupts the wait.
#include <windows.h>

#include "base/windows/win_text.h"
#include "commands/folder_changes.h"

namespace {

class WindowsChanges final : public FolderChanges {
 public:
  explicit WindowsChanges(std::string file) : file_(std::move(file)), wide_file_(widen(file_)) {}
  ~WindowsChanges() override {
    if (dir_ != INVALID_HANDLE_VALUE) CloseHandle(dir_);
    if (stop_event_) CloseHandle(stop_event_);
    if (io_event_) CloseHandle(io_event_);
  }

  Status open(const std::string& dir) {
    dir_ = CreateFileW(widen(dir).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (dir_ == INVALID_HANDLE_VALUE)
      return os_error("cannot watch " + file_ + " in " + dir, GetLastError());
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    io_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop_event_ || !io_event_) return os_error("cannot watch " + file_, GetLastError());
    return Status::Ok();
  }

  Burst next() override {
    // A write shows as a change of its last-write time or size, an editor's
    // save-by-rename and a deletion as a change of the name.
    const DWORD filter =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    OVERLAPPED ov{};
    ov.hEvent = io_event_;
    ResetEvent(io_event_);
    if (!ReadDirectoryChangesW(dir_, buf_, sizeof buf_, FALSE, filter, nullptr, &ov, nullptr))
      return Burst::ended;
    HANDLE both[2] = {io_event_, stop_event_};
    DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    DWORD n = 0;
    if (which != WAIT_OBJECT_0) {
      CancelIo(dir_);
      GetOverlappedResult(dir_, &ov, &n, TRUE);  // the buffer must outlive the request
      return Burst::ended;
    }
    if (!GetOverlappedResult(dir_, &ov, &n, FALSE)) return Burst::ended;
    // n == 0: more changes than the buffer held; the file may be among them.
    if (n == 0) return Burst::ours;
    for (DWORD at = 0;;) {
      const auto* e = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buf_ + at);
      if (is_ours(*e)) return Burst::ours;
      if (e->NextEntryOffset == 0) return Burst::others;
      at += e->NextEntryOffset;
    }
  }

  void interrupt() override { SetEvent(stop_event_); }

 private:
  // Names compare as the file system does: without regard to case.
  bool is_ours(const FILE_NOTIFY_INFORMATION& e) const {
    const int n = static_cast<int>(e.FileNameLength / sizeof(wchar_t));
    return CompareStringOrdinal(e.FileName, n, wide_file_.c_str(),
                                static_cast<int>(wide_file_.size()), TRUE) == CSTR_EQUAL;
  }

  std::string file_;
  std::wstring wide_file_;
  HANDLE dir_ = INVALID_HANDLE_VALUE;
  HANDLE stop_event_ = nullptr;  // manual reset: set once, stays set
  HANDLE io_event_ = nullptr;    // completes the overlapped ReadDirectoryChangesW
  alignas(DWORD) char buf_[8192];
};

}  // namespace

Status folder_changes_open(const std::string& dir, const std::string& file,
                           std::unique_ptr<FolderChanges>& out) {
  auto changes = std::make_unique<WindowsChanges>(file);
  if (Status s = changes->open(dir); !s) return s;
  out = std::move(changes);
  return Status::Ok();
}
