#pragma once
// Hotkeys: chords taken on the whole desktop, so that they reach MERU
// whichever window has the focus. A chord is written as the commands file
// writes it, modifiers then one key joined by '+': "ctrl+alt+space",
// "win+f8", "ctrl+shift+t". The key is a key row's name (one printable
// character, or space, return, tab, … f1 to f12, as commands/tables.h lists
// them). Each backend takes the chords its own way (desktop.h:
// Desktop::watch_hotkeys).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct HotkeyChord {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;  // the Windows logo key (Super)
  std::string key;   // lower case: "space", "t", "f1", "/"
  bool operator==(const HotkeyChord&) const = default;
};

// Reads "ctrl+alt+space" (names in any case, modifiers in any order; "control"
// and "super" are taken for ctrl and win). A chord needs a modifier unless its
// key is f1 to f12: a bare letter taken on the whole desktop would stop it
// from being typed anywhere. False with `error` saying why.
bool parse_hotkey_chord(std::string_view text, HotkeyChord& out, std::string& error);

// The chord as one text, modifiers in a fixed order: "ctrl+alt+space".
std::string hotkey_chord_text(const HotkeyChord& chord);

// The named keys a chord may end in besides one printable character
// ("space", "return", "f1", …), for the backends' own key tables.
bool is_hotkey_key_name(std::string_view key);

// The chords a backend holds for as long as it lives; destroying it gives
// them back and stops its thread.
class HotkeyWatch {
 public:
  virtual ~HotkeyWatch() = default;
};

// Called with the index of the chord pressed, from the watch's own thread.
using HotkeyPressed = std::function<void(std::size_t chord)>;
