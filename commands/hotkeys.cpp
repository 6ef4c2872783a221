#include "commands/hotkeys.h"

#include <memory>
#include <string>
#include <vector>

#include "base/chinese_text.h"
#include "base/log.h"
#include "commands/tables.h"
#include "core/state.h"

struct Hotkeys {
  HotkeyPress press;                   // how a press reaches the main loop
  std::uint64_t generation = 0;        // which taking of chords `chords` is
  std::vector<HotkeyChord> chords;     // the chords asked for, by index
  std::unique_ptr<HotkeyWatch> watch;  // none: nothing could be taken
};

namespace {

std::vector<HotkeyChord> chords_in_force(const AppState& st) {
  std::vector<HotkeyChord> chords;
  if (st.commands)
    for (const HotkeyRow& row : st.commands->hotkeys) chords.push_back(row.chord);
  return chords;
}

void take(AppState& st, Hotkeys& h, std::vector<HotkeyChord> chords) {
  h.watch.reset();  // the old chords go back before the new ones are asked for
  ++h.generation;
  h.chords = std::move(chords);
  if (h.chords.empty()) return;
  if (!st.desk.watch_hotkeys) {
    log_line("⚠️ " +
             chinese_problem("hotkeys: unsupported on this desktop; the [hotkeys] rows are "
                             "not taken"));
    return;
  }
  std::vector<std::string> refused;
  const std::uint64_t generation = h.generation;
  h.watch = st.desk.watch_hotkeys(
      h.chords, [press = h.press, generation](std::size_t chord) { press(generation, chord); },
      refused);
  for (const std::string& line : refused) log_line("⚠️ " + chinese_problem(line));
}

}  // namespace

void hotkeys_begin(AppState& st, HotkeyPress press) {
  auto h = std::make_shared<Hotkeys>();
  h->press = std::move(press);
  take(st, *h, chords_in_force(st));
  st.hotkeys = std::move(h);
}

void hotkeys_follow_commands(AppState& st) {
  if (!st.hotkeys) return;
  std::vector<HotkeyChord> chords = chords_in_force(st);
  if (chords != st.hotkeys->chords) take(st, *st.hotkeys, std::move(chords));
}

void run_hotkey(AppState& st, std::uint64_t generation, std::size_t chord) {
  if (!st.hotkeys || st.hotkeys->generation != generation || chord >= st.hotkeys->chords.size())
    return;
  const HotkeyChord pressed = st.hotkeys->chords[chord];
  // The tables stay alive to the end of the command, whatever a reload does.
  const std::shared_ptr<const CommandTables> tables = st.commands;
  if (!tables) return;
  for (const HotkeyRow& row : tables->hotkeys)
    if (row.chord == pressed) run_row(st, "熱鍵 " + hotkey_chord_text(row.chord), row.steps);
}

void hotkeys_end(AppState& st) { st.hotkeys.reset(); }
