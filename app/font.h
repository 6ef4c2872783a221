#pragma once
// Finding the menu font on this system.
#include <string>
#include <vector>

// Font files for the family `name`, best first: the system's own choice for
// the name, then other monospace fonts, then any font. Empty when the system
// has no fonts at all. Quiet: it writes nothing to the console.
std::vector<std::string> font_candidates(const std::string& name);
