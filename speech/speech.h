#pragma once
// Speech output: every spoken answer of the system. Blocking: each call
// returns when its utterance has been played to the end.
#include <string>

struct AppState;

// Speaks `text` through "temp.mp3" (every spoken answer but one).
void say(AppState& st, const std::string& text);
// Speaks `text` through "temp1.mp3" (the echo of the free listen).
void say_echo(AppState& st, const std::string& text);
