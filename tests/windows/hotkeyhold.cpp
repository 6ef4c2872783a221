// Test helper for the Windows build: another program that holds a hotkey,
// as a desktop tool's shortcut would. Registers the chord ctrl+alt+KEY (the
// letter given as the first argument), prints "ready" (or "refused" when it
// cannot), and keeps it until killed.
#include <windows.h>

#include <cctype>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 || !std::isalpha(static_cast<unsigned char>(argv[1][0]))) {
    std::fprintf(stderr, "usage: hotkeyhold LETTER\n");
    return 2;
  }
  const UINT vk = static_cast<UINT>(std::toupper(static_cast<unsigned char>(argv[1][0])));
  if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, vk)) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
  }
  return 0;
}
