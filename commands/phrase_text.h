#pragma once
// The optional normalisation of a recognised text before phrase matching
// (recognition.normalize). Only the matching sees it: the echo, the clipboard
// and the paste keep the text as it was recognised.
#include <string>
#include <string_view>

// Full-width ASCII folded to half-width (U+FF01..U+FF5E, the ideographic
// space), blanks trimmed at both ends, trailing punctuation (。？！，.?!,)
// removed, then Simplified characters mapped to Traditional (Taiwan): so a
// whisper server's "几点？" becomes "幾點". When the converter cannot be
// loaded the characters stay as they are.
std::string normalize_phrase(std::string_view text);
