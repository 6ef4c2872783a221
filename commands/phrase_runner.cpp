#include "commands/phrase_runner.h"

#include "commands/phrase_text.h"
#include "commands/tables.h"
#include "core/state.h"
#include "speech/capture.h"

namespace {

bool matches(const PhraseRow& row, const std::string& text) {
  for (const std::string& phrase : row.phrases)
    if (row.contains ? text.find(phrase) != std::string::npos : text == phrase) return true;
  return false;
}

}  // namespace

// Equality is exact unless recognition.normalize is set: case matters,
// blanks count, nothing is trimmed, so " 幾點" and "Word" do nothing. A row
// runs once per text, even when several of its phrases match.
std::size_t run_phrase_commands(AppState& st, const std::optional<std::string>& text) {
  if (!text || *text == kNoSpeech) return 0;
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!tables) return 0;
  std::size_t ran = 0;
  const std::string wanted = st.settings.recognition_normalize ? normalize_phrase(*text) : *text;
  for (const PhraseRow& row : tables->phrases) {
    if (!matches(row, wanted)) continue;
    run_row(st, "語音「" + *text + "」", row.steps);
    ++ran;
  }
  return ran;
}
