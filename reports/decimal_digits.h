#pragma once
// Decimal digits of any Unicode script, as the regex engine's \d knows them,
// so the digits a count is read from are exactly the ones its pattern matched.

// Whether the engine's Unicode tables count `cp` as a decimal digit.
bool is_decimal_digit(char32_t cp);
// The value 0-9 of a decimal digit, or -1 for any other code point.
int digit_value(char32_t cp);
