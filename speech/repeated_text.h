#pragma once
// Whisper's decoder, given a short command, may write it again and again
// until its token bound ends the text (大聲大聲大聲…). Such a text is no
// command, however near the matcher would find it to one.
#include <string>

// How many whole copies of a piece make a text a loop: two may be meant
// (謝謝, 好好), three of a piece and nothing else are whisper's.
inline constexpr int kLoopCopies = 3;

// The piece `text` repeats when it is nothing but that piece at least
// kLoopCopies times over, perhaps cut short inside a last copy (the token
// bound ends a text anywhere, even inside a character's bytes); blanks and
// punctuation are passed over, and the piece is given without them. Empty
// when the text is no such loop. Pure.
std::string looped_piece(const std::string& text);
