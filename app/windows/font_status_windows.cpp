// The status area's faces on Windows: the system's Traditional Chinese UI
// font first (Microsoft JhengHei, then the older MingLiU), then the
// Simplified ones, which also draw most Traditional characters, then Segoe
// UI and Segoe UI Symbol for the marks that CJK faces lack, and the font
// shipped with the program last.
#include <windows.h>

#include "app/font.h"
#include "base/windows/win_text.h"

namespace {

std::string utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::wstring fonts_folder() {
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\Fonts";
  return std::wstring(windows, n) + L"\\Fonts";
}

}  // namespace

std::vector<FontFace> status_font_candidates() {
  static const wchar_t* const kFiles[] = {L"msjh.ttc",   L"mingliu.ttc", L"msyh.ttc",
                                          L"simsun.ttc", L"segoeui.ttf", L"seguisym.ttf",
                                          L"arial.ttf"};
  const std::wstring folder = fonts_folder();
  std::vector<FontFace> faces;
  for (const wchar_t* file : kFiles) {
    const std::wstring path = folder + L"\\" + file;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      faces.push_back({utf8(path), 0});  // the first face of each collection is the regular one
  }
  // Last, the font shipped beside meru.exe, for a system without these.
  const std::wstring own = exe_folder() + L"\\DejaVuSansMono.ttf";
  if (GetFileAttributesW(own.c_str()) != INVALID_FILE_ATTRIBUTES) faces.push_back({utf8(own), 0});
  return faces;
}
