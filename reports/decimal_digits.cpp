#include "reports/decimal_digits.h"

#include <string>

#include "base/utf8.h"
#include "reports/regex.h"

bool is_decimal_digit(char32_t cp) {
  static const RegexCode digit =
      regex_compile(R"re(\d)re", PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED, false);
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  std::string one;
  append_utf8(one, cp);
  RegexMatch md = regex_match_data();
  return regex_matches(digit.get(), md.get(), one);
}

// Unicode encodes decimal digits only in contiguous runs of ten, 0 to 9
// (some runs adjoin, such as the five mathematical digit sets), so a digit's
// value is its distance from the start of its stretch of digits, modulo 10.
int digit_value(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (!is_decimal_digit(cp)) return -1;
  char32_t start = cp;
  // The longest stretch today is 50; the bound only guards the loop.
  for (int steps = 0; steps < 1000 && start > 0 && is_decimal_digit(start - 1); ++steps) --start;
  return static_cast<int>((cp - start) % 10);
}
