#pragma once
// Finding the window's fonts on this system.
#include <string>
#include <vector>

// Font files for the family `name`, best first: the system's own choice for
// the name, then other monospace fonts, then any font. Empty when the system
// has no fonts at all. Quiet: it writes nothing to the console.
std::vector<std::string> font_candidates(const std::string& name);

// One face of a font file (a collection such as a .ttc holds several).
struct FontFace {
  std::string file;
  long index = 0;
};

// Faces for the status area's text, best first: the system's choice for
// Chinese (Taiwan) text, then an ordinary sans-serif face for the symbols
// that CJK faces lack (✓, ✗, ⚠). Empty when the system has no fonts at all.
// Quiet, like font_candidates.
std::vector<FontFace> status_font_candidates();
