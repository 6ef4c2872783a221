// Injected keys as another X client sees them: the recorder tool prints
// every key event of the display, whichever window has the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/desktop_steps.h"
#include "core/state.h"
#include "desktop/desktop.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#undef Status
#include "support/child_process.h"

namespace {

class InjectedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rec.start({std::string(MERU_BINARY_DIR) + "/tools/xkeyrec"}));
    std::string line;
    ASSERT_TRUE(rec.read_line(line, 10));
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(desktop_init(desktop_settings(st.settings), st.desk).ok());
  }
  void TearDown() override { desktop_shutdown(st.desk); }

  // The next `n` recorded events, or fewer when the recorder falls silent.
  std::vector<std::string> events(std::size_t n) {
    std::vector<std::string> got;
    std::string line;
    while (got.size() < n && rec.read_line(line, 5)) got.push_back(line);
    return got;
  }

  ChildProcess rec;
  AppState st;
};

TEST_F(InjectedKeys, ChordPressesInOrderAndReleasesInReverse) {
  press_hotkey(st, {"ctrl", "v"});
  EXPECT_EQ(events(4),
            (std::vector<std::string>{"down Control_L", "down v", "up v", "up Control_L"}));
  press_hotkey(st, {"win", "x"});
  EXPECT_EQ(events(4), (std::vector<std::string>{"down Super_L", "down x", "up x", "up Super_L"}));
}

TEST_F(InjectedKeys, EveryKeyNameArrivesAsItsKeysym) {
  const std::pair<const char*, const char*> table[] = {
      {"F5", "F5"},
      {"space", "space"},
      {"backspace", "BackSpace"},
      {"volumemute", "XF86AudioMute"},
      {"volumeup", "XF86AudioRaiseVolume"},
      {"volumedown", "XF86AudioLowerVolume"},
      {"win", "Super_L"},
      {"ctrl", "Control_L"},
      {"a", "a"},
      {"c", "c"},
      {"s", "s"},
      {"u", "u"},
      {"v", "v"},
      {"x", "x"},
  };
  for (auto [name, sym] : table) {
    press_key(st, name);
    EXPECT_EQ(events(2),
              (std::vector<std::string>{std::string("down ") + sym, std::string("up ") + sym}))
        << "key name " << name;
  }
}

TEST_F(InjectedKeys, UnknownNameIsRefusedAndSendsNothing) {
  Status s = st.desk.press_hotkey({"ctrl", "enter"});
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("unknown key name \"enter\""), std::string::npos) << s.message;
  press_key(st, "space");  // the next event on the display is this one
  EXPECT_EQ(events(1), std::vector<std::string>{"down space"});
}

// With the layout lacking the mute key, a spare keycode is lent to it for the
// moment and given back afterwards.
TEST_F(InjectedKeys, KeysymMissingFromLayoutStillArrives) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  KeyCode mute = XKeysymToKeycode(dpy, 0x1008FF12 /* XF86AudioMute */);
  ASSERT_NE(mute, 0);
  int per = 0;
  KeySym* saved = XGetKeyboardMapping(dpy, mute, 1, &per);
  std::vector<KeySym> none(per, NoSymbol);
  XChangeKeyboardMapping(dpy, mute, per, none.data(), 1);
  XSync(dpy, False);

  press_key(st, "volumemute");
  EXPECT_EQ(events(2), (std::vector<std::string>{"down XF86AudioMute", "up XF86AudioMute"}));
  pause(st, 0.7);  // the lent keycode goes back once presses through it are old
  XSync(dpy, False);
  int min = 0, max = 0, n = 0;
  XDisplayKeycodes(dpy, &min, &max);
  KeySym* map = XGetKeyboardMapping(dpy, min, max - min + 1, &n);
  int still_mapped = 0;
  for (int i = 0; i < (max - min + 1) * n; ++i) still_mapped += map[i] == 0x1008FF12;
  EXPECT_EQ(still_mapped, 0) << "the spare keycode keeps the mute keysym";
  XFree(map);

  XChangeKeyboardMapping(dpy, mute, per, saved, 1);
  XFree(saved);
  XCloseDisplay(dpy);
}

}  // namespace
