#pragma once
// A setting that takes one of a fixed set of words: each word and the value
// it names. The word is read once, where the settings file is loaded; the
// rest of the program holds the value and asks for the word only to show it.
#include <cstddef>
#include <optional>
#include <string_view>

template <class T>
struct Choice {
  const char* name;  // as the settings file writes it
  T value;
};

// The value that `word` names, or none.
template <class T, std::size_t N>
constexpr std::optional<T> choice_of(const Choice<T> (&choices)[N], std::string_view word) {
  for (const Choice<T>& c : choices)
    if (word == c.name) return c.value;
  return std::nullopt;
}

// The word that names `value` ("?" for a value the table lacks).
template <class T, std::size_t N>
constexpr const char* choice_name(const Choice<T> (&choices)[N], const T& value) {
  for (const Choice<T>& c : choices)
    if (c.value == value) return c.name;
  return "?";
}
