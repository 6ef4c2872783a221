// Test helper for the Windows build: clicks MERU's tray icon as the taskbar
// would and picks a menu entry with the keyboard. The taskbar tells the
// icon's window of a click with the callback message the icon was added
// with (Shell_NotifyIcon's uCallbackMessage, WM_APP + 1, and the mouse
// message in lParam); the menu then opens as a popup (#32768), where Up
// from no selection selects the last entry and Enter picks it.
//   trayclick.exe right N    right click, then Up N times and Enter
//   trayclick.exe left       a left click
// Prints "clicked" once done, or why not; exits 1 when the icon's window
// or its menu does not appear within 20 s.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
HWND wait_for(F find) {
  for (int i = 0; i < 400; ++i) {
    if (HWND w = find()) return w;
    Sleep(50);
  }
  return nullptr;
}

void key(HWND w, WPARAM vk) {
  PostMessageW(w, WM_KEYDOWN, vk, 1);
  PostMessageW(w, WM_KEYUP, vk, 1 | (1u << 30) | (1u << 31));
  Sleep(100);
}

}  // namespace

int main(int argc, char** argv) {
  const bool right = argc > 1 && std::strcmp(argv[1], "right") == 0;
  const int ups = argc > 2 ? std::atoi(argv[2]) : 1;
  HWND icon = wait_for([] { return FindWindowW(L"MeruTrayWindow", nullptr); });
  if (!icon) {
    std::puts("no tray icon window");
    return 1;
  }
  PostMessageW(icon, WM_APP + 1, 1, right ? WM_RBUTTONUP : WM_LBUTTONUP);
  if (right) {
    HWND menu = wait_for([] { return FindWindowW(L"#32768", nullptr); });
    if (!menu) {
      std::puts("no menu");
      return 1;
    }
    Sleep(200);
    for (int i = 0; i < ups; ++i) key(menu, VK_UP);
    key(menu, VK_RETURN);
  }
  std::puts("clicked");
  std::fflush(stdout);
  return 0;
}
