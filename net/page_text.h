#pragma once
// The text of a fetched web page.
#include <string>

// The page bytes as UTF-8 text: decoded with the charset named in
// `content_type` (UTF-8, ISO-8859-1 / Latin-1 / US-ASCII, windows-1252),
// else as UTF-8; bytes that do not decode become U+FFFD. Always valid UTF-8.
std::string decode_page_text(const std::string& bytes, const std::string& content_type);
