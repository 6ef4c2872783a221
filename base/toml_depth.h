#pragma once
// How deeply a TOML text nests its keys, measured before the TOML library
// sees it: the library builds and tears down one level of recursion per
// level of a dotted key (`a.a.a… = 1`, `[a.a.a…]`), and some tens of
// thousands of levels overflow the stack. Nested arrays and inline tables
// count too, since they add to the same depth.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Far above any hand-written file (which nests two or three levels), far
// below what overflows.
inline constexpr std::size_t kTomlDepthLimit = 128;

struct TextPosition {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1, in characters
};

// Where `text` first nests keys, tables or values deeper than `limit`
// levels, or nothing. Text that is not TOML is scanned as far as it goes:
// the library reports its mistakes.
std::optional<TextPosition> toml_too_deep(std::string_view text,
                                          std::size_t limit = kTomlDepthLimit);

// "SOURCE:LINE:COLUMN: keys or values nested more than 128 levels deep"
std::string toml_too_deep_text(const std::string& source, TextPosition at,
                               std::size_t limit = kTomlDepthLimit);
