#pragma once
// Texts that come from outside the program (a recognition service, a web
// page, a file of the working directory, an error of a library) are shown,
// spoken and pasted only in a bounded, harmless form: a control character
// would steer the terminal (clear it, set its title) or, pasted, the focused
// window; a text of megabytes would take minutes to speak and gigabytes to
// hold.
#include <cstddef>
#include <string>
#include <string_view>

// Longest outside text that is spoken, in characters: a sentence of a few
// seconds. Longer texts are cut (see cut_text).
inline constexpr std::size_t kSpokenLimit = 80;
// Longest outside text that is logged, copied or pasted, in characters.
inline constexpr std::size_t kOutsideTextLimit = 500;

// `text` when it has at most `limit` characters (UTF-8 code points); else
// its first `limit` characters, then "…（省略 N 字）" saying how many were
// left out. Never cuts inside a character.
std::string cut_text(std::string_view text, std::size_t limit);

// `text` with every control character made visible, the way a byte string
// is written: \t \n \r, other C0 controls, DEL and the C1 controls as \xNN
// (C1 as \u0080…\u009f), the line and paragraph separators as \u2028 and
// \u2029, and bytes that are not UTF-8 as \xNN. Everything else is kept as
// it stands.
std::string visible_text(std::string_view text);

// `text` as one line with no control characters, for the clipboard and the
// phrase commands: line ends (the Unicode separators too), tabs and other
// white-space controls become one blank each, the other control characters and bytes that are not
// UTF-8 are left out.
std::string one_line_text(std::string_view text);

// For the console: visible_text of cut_text(text, kOutsideTextLimit).
std::string shown(std::string_view text);
