#pragma once
// Speech output: every spoken answer of the system. Blocking: each call
// returns when its utterance has been played to the end.
#include <string>

struct AppState;

// Speaks `text` through "temp.mp3" (every spoken answer but one).
void say(AppState& st, const std::string& text);
// Speaks text from outside (what was heard, an error sentence that quotes a
// page) through "temp.mp3", bounded to a sentence and a few seconds.
void say_outside(AppState& st, const std::string& text);
// Speaks what the free listen heard through "temp1.mp3", bounded as
// say_outside.
void say_echo(AppState& st, const std::string& text);
