// Test helper for the Windows build: a stand-in for desktop.open_command
// and desktop.suspend_command. Appends one line to the file named by its
// first argument: the wall-clock time (Unix seconds) at which it was
// started and its other arguments, each exactly as CommandLineToArgvW gives
// it back, separated by tabs, in UTF-8. The start time, not the time of the
// write: MERU starts one process per item without waiting, so the lines of
// two items may be written in either order, while their start times keep
// the order MERU started them in.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "base/windows/win_text.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  FILETIME ft, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &ft, &exited, &kernel, &user)) return 3;
  const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                   ft.dwLowDateTime;  // 100 ns since 1601
  const double unix_seconds = (ticks - 116444736000000000ULL) / 1e7;
  std::string line = std::to_string(unix_seconds);
  for (int i = 2; i < argc; ++i) {
    line += '\t';
    line += narrow(argv[i]);
  }
  line += '\n';
  FILE* f = _wfopen(argv[1], L"ab");
  if (!f) return 1;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  return 0;
}
