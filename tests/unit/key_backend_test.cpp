// The key backend by session and setting: XTest on X11, the portal on GNOME
// and KDE under Wayland, the virtual keyboard on other Wayland compositors,
// each with what to try when it does not start.
#include <gtest/gtest.h>

#include "desktop/key_backend.h"

namespace {

using B = KeyBackend;
using Order = std::vector<KeyBackend>;

// One session and the plan expected for it: the backends in the order they are tried, and the
// reason as exact text.
struct Case {
  const char* name;
  // Filled by position: the setting, the session type, the desktop name, then whether a Wayland
  // and an X11 display are there.
  KeySession session;
  Order order;
  const char* why;
};

// Both lists end with X11 as the last resort; the second leaves out the virtual keyboard for
// desktops that go through the portal.
const Order kWlroots = {B::Wayland, B::Portal, B::Uinput, B::X11};
const Order kPortal = {B::Portal, B::Uinput, B::X11};

// A known setting wins over the session and gives that one backend with nothing to fall back on;
// capitals do not matter. An unknown one is named in the reason and the session decides. Desktop
// names match as whole parts between colons, so ubuntu:GNOME counts as GNOME and GNOMEish does
// not. Without a session type, Wayland is assumed only if there is no X11 display.
const Case kCases[] = {
    {"X11 session", {"auto", "x11", "GNOME", false, true}, {B::X11}, ""},
    {"no setting at all", {"", "x11", "XFCE", false, true}, {B::X11}, ""},
    {"X11 session with a Wayland socket about", {"auto", "x11", "", true, true}, {B::X11}, ""},
    {"console without displays", {"auto", "tty", "", false, false}, {B::X11}, ""},
    {"GNOME on Wayland",
     {"auto", "wayland", "GNOME", true, true},
     kPortal,
     "a Wayland session of GNOME"},
    {"Ubuntu's GNOME",
     {"auto", "wayland", "ubuntu:GNOME", true, true},
     kPortal,
     "a Wayland session of ubuntu:GNOME"},
    {"KDE Plasma", {"auto", "Wayland", "KDE", true, true}, kPortal, "a Wayland session of KDE"},
    {"sway", {"auto", "wayland", "sway", true, false}, kWlroots, "a Wayland session of sway"},
    {"a name only containing GNOME",
     {"auto", "wayland", "GNOMEish", true, false},
     kWlroots,
     "a Wayland session of GNOMEish"},
    {"no session type, Wayland only", {"auto", "", "", true, false}, kWlroots, "a Wayland session"},
    {"no session type, both displays", {"auto", "", "", true, true}, {B::X11}, ""},
    {"setting x11 in a Wayland session",
     {"x11", "wayland", "GNOME", true, true},
     {B::X11},
     "desktop.keys = \"x11\""},
    {"setting portal",
     {"portal", "x11", "", false, true},
     {B::Portal},
     "desktop.keys = \"portal\""},
    {"setting in capitals",
     {"Wayland", "x11", "", false, true},
     {B::Wayland},
     "desktop.keys = \"wayland\""},
    {"setting uinput",
     {"uinput", "wayland", "sway", true, false},
     {B::Uinput},
     "desktop.keys = \"uinput\""},
    {"unknown setting on sway",
     {"xdotool", "wayland", "sway", true, false},
     kWlroots,
     "desktop.keys = \"xdotool\" is not one of auto, x11, portal, wayland, uinput, so by "
     "session: a Wayland session of sway"},
    {"unknown setting on X11",
     {"xtest", "x11", "", false, true},
     {B::X11},
     "desktop.keys = \"xtest\" is not one of auto, x11, portal, wayland, uinput, so by "
     "session: not a Wayland session"},
};

TEST(KeyBackend, ChosenBySessionUnlessTheSettingNamesOne) {
  for (const Case& c : kCases) {
    const KeyPlan plan = plan_keys(c.session);
    EXPECT_EQ(plan.order, c.order) << c.name;
    // The reason is empty when X11 follows from the session alone, with no setting to explain.
    EXPECT_EQ(plan.why, c.why) << c.name;
  }
}

}  // namespace
