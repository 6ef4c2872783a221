// The command tables as data: key names, the built-in file, and the tables
// described one row a line.
#include "commands/tables.h"

#include <cstdio>

#include "base/chinese_text.h"

namespace {

// TOML's basic string: the escapes a reader needs to see every byte.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Without the cast, UTF-8 bytes would be negative where char is signed, pass the c < 0x20 test
    // and be escaped; as it is, Chinese text goes through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
  return out + "]";
}

std::string describe_steps(const std::vector<Step>& steps) {
  std::vector<std::string> texts;
  // Uses the step as written in the file rather than rebuilding it from the parsed fields, so
  // blanks and {targets.NAME} show unexpanded.
  for (const Step& s : steps) texts.push_back(s.text);
  return quoted_list(texts);
}

}  // namespace

SDL_Keycode key_from_name(std::string_view name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    // Printable ASCII keys type themselves; letters are named in lower case.
    if (c > 0x20 && c < 0x7f && !(c >= 'A' && c <= 'Z')) return static_cast<SDL_Keycode>(c);
    return SDLK_UNKNOWN;
  }
  // Names match exactly, so "F1" is unknown while "f1" is found. "enter" and "return" are two
  // names for the same key code. The press and hotkey steps don't use this table; their names are
  // checked by is_key_name.
  static const struct {
    std::string_view name;
    SDL_Keycode key;
  } named[] = {
      {"space", SDLK_SPACE},   {"escape", SDLK_ESCAPE}, {"return", SDLK_RETURN},
      {"enter", SDLK_RETURN},  {"tab", SDLK_TAB},       {"backspace", SDLK_BACKSPACE},
      {"delete", SDLK_DELETE}, {"insert", SDLK_INSERT}, {"home", SDLK_HOME},
      {"end", SDLK_END},       {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN},
      {"up", SDLK_UP},         {"down", SDLK_DOWN},     {"left", SDLK_LEFT},
      {"right", SDLK_RIGHT},   {"f1", SDLK_F1},         {"f2", SDLK_F2},
      {"f3", SDLK_F3},         {"f4", SDLK_F4},         {"f5", SDLK_F5},
      {"f6", SDLK_F6},         {"f7", SDLK_F7},         {"f8", SDLK_F8},
      {"f9", SDLK_F9},         {"f10", SDLK_F10},       {"f11", SDLK_F11},
      {"f12", SDLK_F12},
  };
  for (const auto& n : named)
    if (n.name == name) return n.key;
  return SDLK_UNKNOWN;
}

std::string table_counts(const CommandTables& t) {
  return table_counts_text(t.keys.size(), t.phrases.size(), t.buttons.size(), t.hotkeys.size());
}

// Rows appear in the order their vectors hold them, which is also the order they are tested in, so
// the text shows which of several matching rows runs first.
std::string describe_tables(const CommandTables& t) {
  std::string out;
  for (const KeyRow& r : t.keys)
    out += "key " + quoted(r.name) + ": " + describe_steps(r.steps) + "\n";
  for (const PhraseRow& r : t.phrases)
    out += std::string("phrase ") + (r.contains ? "containing " : "") + quoted_list(r.phrases) +
           ": " + describe_steps(r.steps) + "\n";
  for (const ButtonRow& r : t.buttons)
    out += "button " + quoted(r.token) + ": " + describe_steps(r.steps) + "\n";
  for (const HotkeyRow& r : t.hotkeys)
    out += "hotkey " + quoted(hotkey_chord_text(r.chord)) + ": " + describe_steps(r.steps) + "\n";
  return out;
}
