#include "desktop/windows/win_keys.h"

#include <windows.h>

#include <iterator>

#include "base/windows/win_text.h"
#include "desktop/keys.h"

namespace {

struct VirtualKey {
  const char* name;
  WORD vk;
  bool extended;  // sent with the E0 prefix on a real keyboard
};

constexpr VirtualKey kVirtualKeys[] = {
    {"F5", VK_F5, false},
    {"space", VK_SPACE, false},
    {"backspace", VK_BACK, false},
    {"volumemute", VK_VOLUME_MUTE, true},
    {"volumeup", VK_VOLUME_UP, true},
    {"volumedown", VK_VOLUME_DOWN, true},
    {"win", VK_LWIN, true},
    {"ctrl", VK_LCONTROL, false},
    {"a", 'A', false},
    {"c", 'C', false},
    {"s", 'S', false},
    {"u", 'U', false},
    {"v", 'V', false},
    {"x", 'X', false},
};
static_assert(std::size(kVirtualKeys) == kKeyNames.size(), "every key name has its virtual key");

const VirtualKey* find_key(const std::string& name) {
  for (const VirtualKey& k : kVirtualKeys)
    if (name == k.name) return &k;
  return nullptr;
}

INPUT key_input(const VirtualKey& k, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = k.vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = (k.extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
  return in;
}

}  // namespace

Status send_keys(const std::vector<std::string>& names, const std::string& op) {
  std::vector<const VirtualKey*> keys;
  for (const std::string& n : names) {
    const VirtualKey* k = find_key(n);
    if (!k) return Status::Error(op + ": unknown key \"" + n + "\"");
    keys.push_back(k);
  }
  std::vector<INPUT> inputs;
  for (const VirtualKey* k : keys) inputs.push_back(key_input(*k, false));
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) inputs.push_back(key_input(**it, true));
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) return Status::Error(op + ": " + win_error_text(GetLastError()));
  return Status::Ok();
}
