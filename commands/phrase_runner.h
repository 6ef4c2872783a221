#pragma once
// Running the phrase table on a recognised text. The verbs that listen
// (timed_capture, free_listen) hand their text here; so does the voicecap
// tool.
#include <optional>
#include <string>

struct AppState;

// Runs every phrase row that matches the recognised text, in table order.
// Nothing and the no-speech marker match no row.
void run_phrase_commands(AppState& st, const std::optional<std::string>& text);
