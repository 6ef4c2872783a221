#include "desktop/hotkeys.h"

#include <array>
#include <cctype>
#include <vector>

namespace {

constexpr std::array<std::string_view, 28> kNamedKeys = {
    "space",  "escape",   "return", "enter", "tab",  "backspace", "delete", "insert", "home", "end",
    "pageup", "pagedown", "up",     "down",  "left", "right",     "f1",     "f2",     "f3",   "f4",
    "f5",     "f6",       "f7",     "f8",    "f9",   "f10",       "f11",    "f12",
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_function_key(std::string_view key) {
  return key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]));
}

bool is_key(std::string_view key) {
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    return c > 0x20 && c < 0x7f && c != '+';
  }
  return is_hotkey_key_name(key);
}

}  // namespace

bool is_hotkey_key_name(std::string_view key) {
  for (std::string_view k : kNamedKeys)
    if (k == key) return true;
  return false;
}

bool parse_hotkey_chord(std::string_view text, HotkeyChord& out, std::string& error) {
  HotkeyChord chord;
  const std::string written(text);
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t plus = text.find('+', at);
    parts.push_back(lower(text.substr(at, plus == std::string_view::npos ? text.npos : plus - at)));
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& m = parts[i];
    bool* flag = m == "ctrl" || m == "control" ? &chord.ctrl
                 : m == "alt"                  ? &chord.alt
                 : m == "shift"                ? &chord.shift
                 : m == "win" || m == "super"  ? &chord.win
                                               : nullptr;
    if (!flag) {
      error = "\"" + m + "\" in hotkey \"" + written +
              "\" is not a modifier (ctrl, alt, shift, win; the key comes last)";
      return false;
    }
    if (*flag) {
      error = "hotkey \"" + written + "\" names " + m + " twice";
      return false;
    }
    *flag = true;
  }
  chord.key = parts.back();
  if (chord.key == "enter") chord.key = "return";  // one key, one chord, whichever name it has
  if (!is_key(chord.key)) {
    error = "hotkey \"" + written + "\" does not end in a key name (such as space, t or f8)";
    return false;
  }
  if (!chord.ctrl && !chord.alt && !chord.shift && !chord.win && !is_function_key(chord.key)) {
    error =
        "hotkey \"" + written + "\" needs ctrl, alt, shift or win (only f1 to f12 may stand alone)";
    return false;
  }
  out = std::move(chord);
  return true;
}

std::string hotkey_chord_text(const HotkeyChord& c) {
  std::string text;
  if (c.ctrl) text += "ctrl+";
  if (c.alt) text += "alt+";
  if (c.shift) text += "shift+";
  if (c.win) text += "win+";
  return text + c.key;
}
