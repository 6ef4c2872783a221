// The status area's faces on Windows: the system's Traditional Chinese UI
// font first (Microsoft JhengHei, then the older MingLiU), then Noto Sans
// CJK TC where the user installed it, then the Simplified ones, which also
// draw most Traditional characters, then Segoe UI and Segoe UI Symbol for
// the marks that CJK faces lack, and the fonts shipped with the program
// last: a Noto Sans CJK TC subset that draws every text MERU shows, its
// phrases and Big5's frequent characters, and DejaVu Sans Mono.
#include <windows.h>

#include "app/font.h"
#include "base/windows/win_text.h"

namespace {

// Beside meru.exe in the archive (tools/build-windows.sh makes it).
constexpr const wchar_t* kShippedCjkFont = L"NotoSansTC-MERU.otf";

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
  // The first face of each collection is the regular one, but for Noto's
  // collection of all CJK languages, whose fourth face is Traditional Chinese.
  static const struct {
    const wchar_t* file;
    long index;
  } kFiles[] = {{L"msjh.ttc", 0},
                {L"mingliu.ttc", 0},
                {L"NotoSansCJK-Regular.ttc", 3},
                {L"NotoSansCJKtc-Regular.otf", 0},
                {L"NotoSansTC-Regular.otf", 0},
                {L"msyh.ttc", 0},
                {L"simsun.ttc", 0},
                {L"segoeui.ttf", 0},
                {L"seguisym.ttf", 0},
                {L"arial.ttf", 0}};
  const std::wstring folder = fonts_folder();
  std::vector<FontFace> faces;
  const auto add = [&faces](const std::wstring& path, long index) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      faces.push_back({utf8(path), index});
  };
  for (const auto& f : kFiles) add(folder + L"\\" + f.file, f.index);
  // Last, the fonts shipped beside meru.exe, for a system without these.
  add(exe_folder() + L"\\" + kShippedCjkFont, 0);
  add(exe_folder() + L"\\DejaVuSansMono.ttf", 0);
  return faces;
}
