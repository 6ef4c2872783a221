#pragma once
// The backends that inject keys, and the setting `desktop.keys` that names
// one of them or leaves the choice to the session ("auto"). Which backend a
// session takes, and what each one is, is the Linux backend's business
// (desktop/linux/key_plan.h); other platforms have one way to send keys.
#include <optional>

#include "base/choice.h"

enum class KeyBackend { X11, Portal, Wayland, Uinput };

// desktop.keys: one backend, or none for "auto" (by session). Its words are
// taken in any case ("Wayland").
using KeysSetting = std::optional<KeyBackend>;
inline constexpr Choice<KeysSetting> kKeysSettings[] = {
    {"auto", std::nullopt},         {"x11", KeyBackend::X11},
    {"portal", KeyBackend::Portal}, {"wayland", KeyBackend::Wayland},
    {"uinput", KeyBackend::Uinput},
};

// "x11", "portal", "wayland", "uinput": the setting's words.
inline const char* key_backend_name(KeyBackend b) {
  return choice_name(kKeysSettings, KeysSetting(b));
}
