#pragma once
// UTF-8, the system's one text encoding: checking it (with the place of the
// first bad byte), repairing it, walking it by code point, and the Latin-1
// of older X clients. Strict: overlong forms, surrogates and code points
// past U+10FFFF are invalid, as in every strict decoder.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Empty when `bytes` is valid UTF-8, else a reason that names the first bad
// byte and its position ("invalid UTF-8: byte 0xff at position 3 cannot
// start a character").
std::string utf8_error(std::string_view bytes);

// Whether `bytes` is valid UTF-8 (mostly-ASCII text is checked eight bytes
// at a time).
bool is_valid_utf8(std::string_view bytes);

// Valid sequences as they are; each maximal invalid part becomes one U+FFFD,
// the usual practice. Always valid UTF-8.
std::string utf8_repaired(std::string_view bytes);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// The length of the valid UTF-8 character at `at` (with its code point in
// `cp`), or 0 when the bytes there are not one.
std::size_t utf8_char_at(std::string_view text, std::size_t at, char32_t& cp);

// The code point of valid UTF-8 that starts at `i`, moving `i` past it.
// Throws std::invalid_argument when the text ends inside it.
char32_t next_code_point(std::string_view text, std::size_t& i);

// The code points of `bytes`, each maximal invalid part as one U+FFFD (the
// text as utf8_repaired reads it), and code points back as UTF-8.
std::u32string utf8_code_points(std::string_view bytes);
std::string utf8_from_code_points(std::u32string_view code_points);

// Latin-1 (ISO-8859-1) bytes as UTF-8, and back: a character that Latin-1
// lacks becomes '?'. `utf8` must be valid.
std::string latin1_to_utf8(std::string_view latin1);
std::string utf8_to_latin1(std::string_view utf8);

// The text of a settings or commands file as UTF-8. Bytes that start with a
// UTF-16 byte-order mark (FF FE or FE FF: what Windows PowerShell 5.1's `>`
// and Notepad's "Unicode" write) are converted, the mark left out; any other
// bytes are returned as they are. False (with `error` saying why and what
// to do) for UTF-16 that does not decode: an odd number of bytes or an
// unpaired surrogate.
bool text_file_as_utf8(std::string_view bytes, std::string& out, std::string& error);
