// Font lookup through fontconfig: the family name is matched the way every
// desktop program matches it ("Monospace" is an alias the system resolves).
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "app/font.h"

namespace {

// The faces fontconfig sorts for `pattern_text`, best first, at most `limit`.
std::vector<FontFace> sorted_faces(const char* pattern_text, std::size_t limit) {
  std::vector<FontFace> faces;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (!pattern) return faces;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  if (set) {
    for (int i = 0; i < set->nfont && faces.size() < limit; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      int index = 0;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      faces.push_back({reinterpret_cast<const char*>(file), index});
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  return faces;
}

// The files of the fonts fontconfig sorts for `pattern_text`, best first.
void append_sorted(const char* pattern_text, std::vector<std::string>& out) {
  for (const FontFace& face : sorted_faces(pattern_text, static_cast<std::size_t>(-1)))
    if (std::find(out.begin(), out.end(), face.file) == out.end()) out.push_back(face.file);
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

std::vector<FontFace> status_font_candidates() {
  std::vector<FontFace> faces;
  if (!FcInit()) return faces;
  // The language picks the Traditional Chinese face of a collection (Noto
  // Sans CJK TC, with the glyph forms used in Taiwan), not its Japanese one.
  for (const char* pattern : {"sans-serif:lang=zh-tw", "sans-serif"}) {
    for (FontFace& face : sorted_faces(pattern, 2)) {
      const bool known = std::any_of(faces.begin(), faces.end(), [&](const FontFace& f) {
        return f.file == face.file && f.index == face.index;
      });
      if (!known) faces.push_back(std::move(face));
    }
  }
  return faces;
}
