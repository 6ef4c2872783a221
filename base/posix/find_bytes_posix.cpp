/*
 * Searches with memmem and turns the pointer found into an offset from the start of hay.
 */
#include <string.h>

#include "base/find_bytes.h"

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from) {
  // Beyond the end, the unsigned subtraction below would wrap.
  if (from > hay.size()) return std::string_view::npos;
  const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - hay.data())
            : std::string_view::npos;
}
