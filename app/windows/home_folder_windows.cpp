// Where the user's folder and the demo files are on Windows: the folder is
// %APPDATA%\MERU (roaming with the user's profile, as settings should), and
// the demo files are looked for in a "demo" folder beside meru.exe.
#include <windows.h>

#include <cstdlib>

#include "app/home_folder.h"

namespace fs = std::filesystem;

std::optional<fs::path> user_home_folder() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (!appdata || !*appdata) return std::nullopt;
  fs::path folder(appdata);
  if (!folder.is_absolute()) return std::nullopt;
  return folder / L"MERU";
}

std::vector<fs::path> installed_demo_folders() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return {};
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);  // the path was cut short: try a longer buffer
  }
  return {fs::path(exe).parent_path() / L"demo"};
}
