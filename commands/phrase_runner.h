#pragma once
// Running the phrase table on a recognised text. The verbs that listen
// (timed_capture, free_listen) hand their text here, as does any other
// listener once its text is on the main loop's thread (heard_from has
// cleaned it); so does the voicecap tool.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/speech_seams.h"

struct AppState;
struct PhraseRow;

// Runs every phrase row that matches the recognised text, in table order.
// Nothing and the no-speech marker match no row. Returns how many rows ran
// (0: the text is no command).
std::size_t run_phrase_commands(AppState& st, const std::optional<std::string>& text);

// Whether `text` says one of `phrases`, matched as a phrase row matches
// (exact, tidied, or near by sound as recognition.match says): the
// hands-free wake and sleep phrases.
bool phrase_in(const AppState& st, const std::vector<std::string>& phrases,
               const std::string& text);

// The row, and its phrase, that `text` sounds nearest to among the rows that
// match whole texts (a "contains" row keeps its own rule), when the choice
// is clear (match/near_match.h has the rules).
struct NearRow {
  std::size_t row;     // index in the phrase table
  std::size_t phrase;  // index in that row's phrases
};
// When two phrases of two rows are about as near, `prefer` (the recogniser,
// which heard the recording as `heard`) may pick one of them; without it,
// or when it cannot tell, nothing is chosen.
std::optional<NearRow> nearest_row(const std::vector<PhraseRow>& rows, std::string_view text,
                                   const std::string& heard = {}, const PreferFn& prefer = {});

// The rows a recognised text would run, as run_phrase_commands picks them,
// without running them or logging (the voice accuracy bench asks this).
struct PhraseRowsFor {
  std::vector<std::size_t> rows;  // indexes into the phrase table, in table order
  std::optional<NearRow> near;    // the row and phrase taken by sound
  bool none_near = false;         // near matching was asked and found nothing at all
};
PhraseRowsFor phrase_rows_for(const AppState& st, const std::string& text);
