// Where the demo files are on Windows: a "demo" folder beside meru.exe.
#include <windows.h>

#include <cstdlib>

#include "app/home_folder.h"

namespace fs = std::filesystem;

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

Status check_own_folder(const fs::path&) { return Status::Ok(); }
