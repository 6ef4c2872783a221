#include "desktop/windows/win_clipboard.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string_view>

#include "base/windows/win_text.h"

namespace {

// Another program may hold the clipboard for a moment: try for up to half a
// second before giving up.
bool open_clipboard(HWND owner) {
  for (int i = 0; i < 50; ++i) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

Status win_clipboard_set(void* owner, const std::string& text) {
  std::wstring wide = widen(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return os_error("clipboard_set", GetLastError());
  void* p = GlobalLock(mem);
  std::memcpy(p, wide.c_str(), bytes);
  GlobalUnlock(mem);
  if (!open_clipboard(static_cast<HWND>(owner))) {
    GlobalFree(mem);
    return Status::Error("clipboard_set: the clipboard is held by another program");
  }
  EmptyClipboard();
  // On success the system owns the memory.
  const bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  const DWORD err = GetLastError();
  CloseClipboard();
  if (!ok) {
    GlobalFree(mem);
    return os_error("clipboard_set", err);
  }
  return Status::Ok();
}

Status win_clipboard_get(void* owner, std::string& text) {
  text.clear();
  if (!open_clipboard(static_cast<HWND>(owner)))
    return Status::Error("clipboard_get: the clipboard is held by another program");
  if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(mem))) {
      // Another program's data: its terminating NUL is not taken on trust.
      const std::size_t most = GlobalSize(mem) / sizeof(wchar_t);
      text = narrow(std::wstring_view(p, wcsnlen(p, most)));
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  return Status::Ok();
}
