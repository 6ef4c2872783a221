// Test helper for the Windows build: a window that takes the foreground and
// records every key event it receives, so a test can see what MERU's
// SendInput produced (synthetic input reaches only the system's own
// windows). Each event is one line in the file named by the first argument:
// wall-clock time (Unix seconds), "down" or "up", the virtual key and the
// scan code, both in hex. Prints "ready" once its window is in front.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

FILE* g_log = nullptr;

double unix_now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const unsigned long long ticks =
      (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (ticks - 116444736000000000ULL) / 1e7;
}

LRESULT CALLBACK on_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
      const unsigned scan = (static_cast<unsigned>(lp) >> 16) & 0xff;
      std::fprintf(g_log, "%.6f %s %02x %02x\n", unix_now(), down ? "down" : "up",
                   static_cast<unsigned>(wp), scan);
      std::fflush(g_log);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  g_log = _wfopen(argv[1], L"ab");
  if (!g_log) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = on_message;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"MeruKeyWatcher";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"MERU key watcher", WS_OVERLAPPEDWINDOW, 0, 0,
                              300, 200, nullptr, nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
