#pragma once
// The three command tables and the commands file that fills them.
//
// The built-in rows are a commands file of their own (default_commands.toml,
// compiled into the binary). A user's "commands.toml" is merged on top: a
// row whose trigger a built-in row has replaces that row in place (every
// built-in row of the trigger, the first keeping its place), a new trigger
// is added after the built-in rows of its table in file order, and
// `remove = true` takes the built-in rows of the trigger away. Every row of a
// table is tested in order and every matching row runs.
#include <SDL_keycode.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commands/steps.h"
#include "desktop/hotkeys.h"
#include "match/mandarin_sound.h"

struct KeyRow {
  SDL_Keycode key;   // what the key types on the user's layout
  std::string name;  // the key's name in the file ("a", "f1", "space")
  std::vector<Step> steps;
};

struct PhraseRow {
  std::vector<std::string> phrases;  // any of them
  bool contains = false;             // match inside the text, not the whole text
  std::vector<Step> steps;
  // How each phrase sounds (recognition.match = "near"), worked out once when
  // the row loads; a row made without them is read when it is matched.
  std::vector<std::vector<SoundUnit>> sounds;
};

struct ButtonRow {
  std::string token;  // the exact bytes of one chunk from the receiver
  std::vector<Step> steps;
};

// A chord taken on the whole desktop ([hotkeys] "ctrl+alt+t" = [...]).
struct HotkeyRow {
  HotkeyChord chord;
  std::vector<Step> steps;
};

struct CommandTables {
  std::vector<KeyRow> keys;
  std::vector<PhraseRow> phrases;
  std::vector<ButtonRow> buttons;
  std::vector<HotkeyRow> hotkeys;  // none built in: only a user's file takes chords
};

// The outcome of reading one commands file.
struct CommandsLoad {
  CommandTables tables;               // the merged tables (the built-in ones when !parsed)
  std::vector<std::string> problems;  // one console line each, "FILE:LINE:COL: ..."
  bool parsed = true;                 // false: the file could not be read or is not TOML
  bool found = true;                  // false: there is no such file (not a problem)
};

// The text of the built-in commands file.
std::string_view default_commands_text();
// The built-in tables (parsed once per call; cheap enough for start-up).
CommandTables built_in_commands();

// Merges the commands file `text` on top of `base`. `source` names the file
// in problem lines. Rows with a problem are skipped, the rest loads; a
// trigger given a second row in the same file is one of them. A text that
// does not parse leaves `base` and gives one problem line.
CommandsLoad merge_commands(const CommandTables& base, std::string_view text,
                            const std::string& source);

// Reads the commands file at `path` (a missing file means no change) and
// merges it on top of the built-in tables.
CommandsLoad load_commands_file(const std::string& path);

// "28 key rows, 27 phrase rows, 17 button rows", and ", 2 hotkeys" when
// there are any
std::string table_counts(const CommandTables& t);

// The tables as text, one row a line: the trigger, then its steps.
std::string describe_tables(const CommandTables& t);

// The key name of the file ("a", "7", "/", "space", "escape", "f1") as the
// key code of what that key types; SDLK_UNKNOWN for no such name.
SDL_Keycode key_from_name(std::string_view name);
