#pragma once
// Cutting marks off the ends of a text: each mark is a character (in UTF-8,
// so a mark may be several bytes) that is cut for as long as the text starts
// (or ends) with one of them. The result is a view into `text`.
#include <initializer_list>
#include <string_view>

using TrimMarks = std::initializer_list<std::string_view>;

inline std::string_view trim_front(std::string_view text, TrimMarks marks) {
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view m : marks)
      if (!m.empty() && text.starts_with(m)) {
        text.remove_prefix(m.size());
        cut = true;
      }
  }
  return text;
}

inline std::string_view trim_back(std::string_view text, TrimMarks marks) {
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view m : marks)
      if (!m.empty() && text.ends_with(m)) {
        text.remove_suffix(m.size());
        cut = true;
      }
  }
  return text;
}

// Both ends.
inline std::string_view trim(std::string_view text, TrimMarks marks) {
  return trim_back(trim_front(text, marks), marks);
}
