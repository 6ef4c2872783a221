// Font lookup on Windows: the system's monospace faces first, then the one
// shipped beside meru.exe, then any other font of the system.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "app/font.h"
#include "base/windows/win_text.h"

namespace {

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring fonts_folder() {
  wchar_t windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\Fonts";
  return std::wstring(windows, n) + L"\\Fonts";
}

// The font files (TrueType, OpenType, collections) of `folder`, by name.
std::vector<std::wstring> font_files(const std::wstring& folder) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring name = lower(f.cFileName);
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (name.ends_with(L".ttf") || name.ends_with(L".otf") || name.ends_with(L".ttc"))
      out.push_back(f.cFileName);
  } while (FindNextFileW(h, &f));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

void add(std::vector<std::string>& out, const std::wstring& path) {
  std::string p = narrow(path);
  if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
}

}  // namespace

std::vector<std::string> font_candidates(const std::string& name) {
  // The files of the usual monospace faces: Consolas, Lucida Console,
  // Courier New; "Monospace" names no file and means these.
  static const wchar_t* const kMonospace[] = {L"consola.ttf", L"lucon.ttf", L"cour.ttf",
                                              L"dejavusansmono.ttf"};
  const std::wstring folder = fonts_folder();
  const std::vector<std::wstring> files = font_files(folder);
  auto has = [&](const std::wstring& file) {
    for (const std::wstring& f : files)
      if (lower(f) == file) return true;
    return false;
  };
  std::vector<std::string> out;
  // The family itself, when a file carries its name ("Consolas" -> consola*.ttf).
  std::wstring family = lower(widen(name));
  family.erase(std::remove(family.begin(), family.end(), L' '), family.end());
  for (const std::wstring& f : files)
    if (!family.empty() && lower(f).rfind(family.substr(0, 7), 0) == 0)
      add(out, folder + L"\\" + f);
  for (const wchar_t* m : kMonospace)
    if (has(m)) add(out, folder + L"\\" + m);
  // Shipped with the program (a monospace face) for a system without one,
  // ahead of the system's other, proportional fonts.
  const std::wstring own = exe_folder();
  for (const std::wstring& f : font_files(own)) add(out, own + L"\\" + f);
  for (const std::wstring& f : files) add(out, folder + L"\\" + f);
  return out;
}
