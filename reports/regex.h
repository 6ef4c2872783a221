#pragma once
// A thin owner of PCRE2 patterns (8-bit code units) for the view-count
// lookup: compiled patterns and match data that free themselves, and
// searches that throw on an engine failure instead of returning a code.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Pcre2Free {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using RegexCode = std::unique_ptr<pcre2_code, Pcre2Free>;
using RegexMatch = std::unique_ptr<pcre2_match_data, Pcre2Free>;

// Compiles `pattern`; `jit` adds the JIT where the platform has it (the
// interpreter serves otherwise). Throws std::runtime_error naming the pattern.
RegexCode regex_compile(const std::string& pattern, uint32_t options, bool jit);
// Match data with room for the whole match and one group.
RegexMatch regex_match_data();
// Searches `subject` from `offset`; the first group's text, or nothing.
// `match_start` gets where the whole match begins.
std::optional<std::string> regex_first_group(const pcre2_code* code, pcre2_match_data* md,
                                             std::string_view subject, uint32_t options = 0,
                                             std::size_t offset = 0,
                                             std::size_t* match_start = nullptr);
// Whether `code` matches `subject` from `offset`.
bool regex_matches(const pcre2_code* code, pcre2_match_data* md, std::string_view subject,
                   std::size_t offset = 0, uint32_t options = 0);
// `text` as a pattern that matches exactly it: in PCRE2 a backslash before
// any ASCII character that is not a letter or digit means that character.
std::string regex_literal(const std::string& text);
