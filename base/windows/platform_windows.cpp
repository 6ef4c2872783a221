// Process-wide facts of Windows: the arguments and file names in UTF-8, the
// console's code page, local time, and the data that ships beside meru.exe.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "base/log.h"
#include "base/platform.h"
#include "base/windows/win_text.h"

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) out.push_back(narrow(wide[i]));
    LocalFree(wide);
  }
  return out;
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

std::filesystem::path file_path(const std::string& path) { return widen(path); }

std::tm local_time(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::string bundled_data_folder() { return narrow(exe_folder()); }

bool output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

void fail_writes_past_file_limit() {}

DesktopDefaults desktop_defaults() { return {{}, {}, "C:\\"}; }

// The console shows UTF-8 as it is written: without this it would decode
// the log's Chinese text in the ANSI code page. Standard output in binary
// mode: each line ends in a line feed alone, as on every other platform
// (the console shows it the same), not in the C runtime's "\r\n".
void log_init() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
}
