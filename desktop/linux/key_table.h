#pragma once
// Every key name of desktop/keys.h with what the Linux backends send for it:
// the X keysym (XTest, and the virtual keyboard's layout) and the kernel's
// key code (uinput, the desktop portal).
#include <linux/input-event-codes.h>

#include <iterator>
#include <string>

#include "desktop/keys.h"
#include "desktop/linux/xlib.h"

struct LinuxKey {
  const char* name;
  KeySym sym;
  int code;
};

inline constexpr LinuxKey kLinuxKeys[] = {
    {"F5", XK_F5, KEY_F5},
    {"space", XK_space, KEY_SPACE},
    {"backspace", XK_BackSpace, KEY_BACKSPACE},
    {"volumemute", XF86XK_AudioMute, KEY_MUTE},
    {"volumeup", XF86XK_AudioRaiseVolume, KEY_VOLUMEUP},
    {"volumedown", XF86XK_AudioLowerVolume, KEY_VOLUMEDOWN},
    {"win", XK_Super_L, KEY_LEFTMETA},
    {"ctrl", XK_Control_L, KEY_LEFTCTRL},
    {"a", XK_a, KEY_A},
    {"c", XK_c, KEY_C},
    {"s", XK_s, KEY_S},
    {"u", XK_u, KEY_U},
    {"v", XK_v, KEY_V},
    {"x", XK_x, KEY_X},
};
static_assert(std::size(kLinuxKeys) == kKeyNames.size(), "every key name has its keys");

// The row of a key name; null for other names.
inline const LinuxKey* linux_key(const std::string& name) {
  for (const LinuxKey& k : kLinuxKeys)
    if (name == k.name) return &k;
  return nullptr;
}
