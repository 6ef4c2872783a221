// The C library of Windows has no memmem: a Boyer-Moore-Horspool search.
#include <algorithm>
#include <functional>

#include "base/find_bytes.h"

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  const auto at = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(),
                              std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return at == hay.end() ? std::string_view::npos : static_cast<std::size_t>(at - hay.begin());
}
