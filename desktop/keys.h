#pragma once
// The names the commands give keys. Each backend maps them to its own key
// codes; a name outside this list is refused with a clear error.
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 14> kKeyNames = {
    "F5",  // function key F5
    "space",      "backspace",
    "volumemute",  // the keyboard's media keys
    "volumeup",   "volumedown",
    "win",  // the Windows logo key (Super)
    "ctrl",       "a",          "c", "s", "u", "v", "x",
};

constexpr bool is_key_name(std::string_view name) {
  for (std::string_view k : kKeyNames)
    if (k == name) return true;
  return false;
}
