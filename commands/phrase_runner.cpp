/*
 * Picks the phrase rows that a recognised text fires and runs their steps in table order.
 * phrase_rows_for first compares the text with each row, then, if near matching is on and no
 * whole-text row equals it, asks nearest_row for one by sound. run_phrase_commands logs that
 * outcome and runs the rows. phrase_in puts a plain list of phrases through the same comparisons
 * by wrapping it in a single row.
 */
#include "commands/phrase_runner.h"

#include "base/console_text.h"
#include "base/log.h"
#include "commands/phrase_text.h"
#include "commands/tables.h"
#include "commands/voice.h"
#include "core/state.h"
#include "match/near_match.h"

namespace {

bool matches(const PhraseRow& row, const std::string& text) {
  for (const std::string& phrase : row.phrases)
    if (row.contains ? text.find(phrase) != std::string::npos : text == phrase) return true;
  return false;
}

}  // namespace

std::optional<NearRow> nearest_row(const std::vector<PhraseRow>& rows, std::string_view text,
                                   const std::string& heard, const PreferFn& prefer) {
  std::vector<std::vector<SoundUnit>> read;  // phrases of rows loaded without their sounds
  // All missing sounds are read before the next loop takes addresses into `read`; growing it
  // afterwards could move its elements and leave those pointers dangling.
  for (const PhraseRow& row : rows)
    if (!row.contains && row.sounds.size() != row.phrases.size())
      for (const std::string& phrase : row.phrases) read.push_back(sounds_of(phrase));
  std::vector<NearPhrase> phrases;
  std::vector<NearRow> where;
  // Advances only for rows without their own sounds, so both loops must skip the same rows in the
  // same order.
  std::size_t next_read = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const PhraseRow& row = rows[r];
    if (row.contains) continue;
    const bool own = row.sounds.size() == row.phrases.size();
    for (std::size_t p = 0; p < row.phrases.size(); ++p) {
      phrases.push_back({r, own ? &row.sounds[p] : &read[next_read++]});
      where.push_back({r, p});
    }
  }
  // `where` runs parallel to `phrases`, so an index in the choice leads back to a row and phrase.
  const NearChoice choice = near_choice(sounds_of(text), phrases);
  if (choice.chosen) return where[*choice.chosen];
  if (!choice.close || !prefer) return std::nullopt;
  const auto [a, b] = *choice.close;
  const NearRow first = where[a], second = where[b];
  // `prefer` is given the text as recognised, not the normalised one that was compared.
  const std::optional<std::size_t> picked = prefer(
      heard, {rows[first.row].phrases[first.phrase], rows[second.row].phrases[second.phrase]});
  if (!picked) return std::nullopt;
  return *picked == 0 ? first : second;
}

PhraseRowsFor phrase_rows_for(const AppState& st, const std::string& text) {
  PhraseRowsFor out;
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!tables || text == kNoSpeech) return out;
  const std::string wanted = st.settings.recognition_normalize ? normalize_phrase(text) : text;
  const std::vector<PhraseRow>& rows = tables->phrases;
  std::vector<bool> runs(rows.size(), false);
  // A "contains" match sets only `any`: with a contains row "燈" and the text "開燈吧", that row runs
  // and the near search still takes place, but finding nothing is not reported as none_near.
  bool exact = false;  // a whole-text row equals the text
  bool any = false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    runs[r] = matches(rows[r], wanted);
    exact = exact || (runs[r] && !rows[r].contains);
    any = any || runs[r];
  }
  if (st.settings.recognition_match == PhraseMatch::Near && !exact) {
    out.near = nearest_row(rows, wanted, text, st.prefer_text);
    if (out.near)
      runs[out.near->row] = true;
    else
      out.none_near = !any && !wanted.empty();
  }
  // Flags rather than a list keep table order, and a near row that was already marked is not added
  // twice.
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (runs[r]) out.rows.push_back(r);
  return out;
}

// Equality is exact unless recognition.normalize is set: case matters,
// blanks count, nothing is trimmed, so " 幾點" and "Word" do nothing. A row
// runs once per text, even when several of its phrases match. With
// recognition.match = "near" a text that no whole-text row equals runs the
// row of the phrase it sounds nearest to, or says that none is near.
std::size_t run_phrase_commands(AppState& st, const std::optional<std::string>& text) {
  if (!text || *text == kNoSpeech) return 0;
  // This copy keeps the tables alive while steps run, even if st.commands is replaced meanwhile;
  // `rows` refers into them.
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!tables) return 0;
  const PhraseRowsFor chosen = phrase_rows_for(st, *text);
  const std::vector<PhraseRow>& rows = tables->phrases;
  if (chosen.near)
    log_line("近似：" + shown(*text) + " → " +
             shown(rows[chosen.near->row].phrases[chosen.near->phrase]));
  else if (chosen.none_near)
    log_line("沒有相近的指令：" + shown(*text));
  for (const std::size_t r : chosen.rows) {
    // A row taken by sound is named by its own phrase, the others by the text as recognised.
    const std::string& said =
        chosen.near && chosen.near->row == r ? rows[r].phrases[chosen.near->phrase] : *text;
    run_row(st, "語音「" + said + "」", rows[r].steps);
  }
  return chosen.rows.size();
}

bool phrase_in(const AppState& st, const std::vector<std::string>& phrases,
               const std::string& text) {
  const std::string wanted = st.settings.recognition_normalize ? normalize_phrase(text) : text;
  std::vector<PhraseRow> rows(1);
  rows[0].phrases = phrases;
  if (matches(rows[0], wanted)) return true;
  // No `prefer` is passed, so a choice left open between two close phrases counts as no match.
  return st.settings.recognition_match == PhraseMatch::Near &&
         nearest_row(rows, wanted).has_value();
}
