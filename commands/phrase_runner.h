#pragma once
// Running the phrase table on a recognised text. The verbs that listen
// (timed_capture, free_listen) hand their text here; so does the voicecap
// tool.
#include <optional>
#include <string>

struct AppState;

#include <vector>

// Runs every phrase row that matches the recognised text, in table order.
// Nothing and the no-speech marker match no row. Returns how many rows ran.
int run_phrase_commands(AppState& st, const std::optional<std::string>& text);

// Whether `text` says one of `phrases`, matched as a phrase row matches
// (the hands-free wake and sleep phrases).
bool phrase_in(const AppState& st, const std::vector<std::string>& phrases,
               const std::string& text);
