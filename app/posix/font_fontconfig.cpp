// Font lookup through fontconfig: the family name is matched the way every
// desktop program matches it ("Monospace" is an alias the system resolves).
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "app/font.h"

namespace {

// The files of the fonts fontconfig sorts for `pattern_text`, best first.
void append_sorted(const char* pattern_text, std::vector<std::string>& out) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (!pattern) return;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      std::string path(reinterpret_cast<const char*>(file));
      if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
}

}  // namespace

std::vector<std::string> font_candidates(const std::string& name) {
  std::vector<std::string> files;
  if (!FcInit()) return files;
  append_sorted(name.c_str(), files);  // the family itself, then its nearest kin
  append_sorted(":spacing=mono", files);
  append_sorted("", files);  // any font at all
  return files;
}
