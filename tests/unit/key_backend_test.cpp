// The key backend by session and setting: XTest on X11, the portal on GNOME
// and KDE under Wayland, the virtual keyboard on other Wayland compositors,
// each with what to try when it does not start.
#include <gtest/gtest.h>

#include "desktop/linux/key_plan.h"

namespace {

using B = KeyBackend;
using Order = std::vector<KeyBackend>;

// Each row pairs an input of plan_keys with the plan it must give. The session's fields are, in
// order: the setting or nullopt, the session type, the desktop's name, a Wayland display present,
// an X11 display present.
struct Case {
  const char* name;
  KeySession session;
  Order order;
  const char* why;
};

// Both lists must stay above kCases: its rows copy them at start-up, and within one file objects
// are initialised in order of declaration.
const Order kWlroots = {B::Wayland, B::Portal, B::Uinput, B::X11};
const Order kPortal = {B::Portal, B::Uinput, B::X11};

// Names match by whole parts between colons, so "ubuntu:GNOME" counts as GNOME and "GNOMEish" does
// not; the session type "Wayland" matches in spite of its capital. Without a type the displays
// decide: Wayland alone gives kWlroots, both give X11. A setting leaves one backend and no
// fallback, whatever the session.
const Case kCases[] = {
    {"X11 session", {std::nullopt, "x11", "GNOME", false, true}, {B::X11}, ""},
    {"X11 session of XFCE", {std::nullopt, "x11", "XFCE", false, true}, {B::X11}, ""},
    {"X11 session with a Wayland socket about",
     {std::nullopt, "x11", "", true, true},
     {B::X11},
     ""},
    {"console without displays", {std::nullopt, "tty", "", false, false}, {B::X11}, ""},
    {"GNOME on Wayland",
     {std::nullopt, "wayland", "GNOME", true, true},
     kPortal,
     "a Wayland session of GNOME"},
    {"Ubuntu's GNOME",
     {std::nullopt, "wayland", "ubuntu:GNOME", true, true},
     kPortal,
     "a Wayland session of ubuntu:GNOME"},
    {"KDE Plasma",
     {std::nullopt, "Wayland", "KDE", true, true},
     kPortal,
     "a Wayland session of KDE"},
    {"sway", {std::nullopt, "wayland", "sway", true, false}, kWlroots, "a Wayland session of sway"},
    {"a name only containing GNOME",
     {std::nullopt, "wayland", "GNOMEish", true, false},
     kWlroots,
     "a Wayland session of GNOMEish"},
    {"no session type, Wayland only",
     {std::nullopt, "", "", true, false},
     kWlroots,
     "a Wayland session"},
    {"no session type, both displays", {std::nullopt, "", "", true, true}, {B::X11}, ""},
    {"setting x11 in a Wayland session",
     {B::X11, "wayland", "GNOME", true, true},
     {B::X11},
     "desktop.keys = \"x11\""},
    {"setting portal",
     {B::Portal, "x11", "", false, true},
     {B::Portal},
     "desktop.keys = \"portal\""},
    {"setting wayland",
     {B::Wayland, "x11", "", false, true},
     {B::Wayland},
     "desktop.keys = \"wayland\""},
    {"setting uinput",
     {B::Uinput, "wayland", "sway", true, false},
     {B::Uinput},
     "desktop.keys = \"uinput\""},
};

TEST(KeyBackend, ChosenBySessionUnlessTheSettingNamesOne) {
  for (const Case& c : kCases) {
    const KeyPlan plan = plan_keys(c.session);
    EXPECT_EQ(plan.order, c.order) << c.name;
    EXPECT_EQ(plan.why, c.why) << c.name;
  }
}

}  // namespace
