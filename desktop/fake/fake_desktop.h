#pragma once
// A recording stand-in for the desktop and the speech output, for the unit
// tests of the command tables: every call is recorded in order as one line
// ("open TEST.PPTX", "key F5", "hotkey ctrl+v", "pause 2", "say temp.mp3 LED",
// "chime"),
// and any operation can be made to fail.
#include <set>
#include <string>
#include <vector>

#include "desktop/desktop.h"

struct FakeDesktop {
  std::vector<std::string> calls;  // what was done, in order
  std::set<std::string> failing;   // names of operations that fail ("open", "key", ...)
  std::string clipboard;           // the clipboard's text
  DriveSpace drive{};              // what drive_space reports

  // Puts the fake in place of `desk`'s operations. The fake must outlive desk.
  void install(Desktop& desk);
  // Puts the fake in place of st.desk, st.speak and st.play_chime. The fake
  // must outlive st. A template so that the desktop layer needs no view of
  // the state record above it.
  template <class State>
  void install(State& st) {
    install(st.desk);
    st.speak = [this](const std::string& text, const std::string& file, double) {
      say(text, file);
    };
    st.play_chime = [this] { chime(); };
  }

  void say(const std::string& text, const std::string& file);  // records "say FILE TEXT"
  void chime();                                                // records "chime"
};
