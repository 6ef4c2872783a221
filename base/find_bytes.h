#pragma once
// Searching large byte strings (web pages of megabytes) for a short word.
#include <cstddef>
#include <string_view>

// Where `needle` first occurs in `hay` at or after `from`, or npos. Each
// platform uses its fastest search: glibc's memmem skips ahead far faster
// than a scan for the needle's first byte, which in a page of script (a
// quote) stands almost everywhere.
std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from);
