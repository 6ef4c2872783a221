#pragma once
// The voice command table.
#include <optional>
#include <string>

struct AppState;

// Runs every row whose phrase equals the whole recognised text. Nothing and
// the no-speech marker match no row.
void run_phrase_commands(AppState& st, const std::optional<std::string>& text);
