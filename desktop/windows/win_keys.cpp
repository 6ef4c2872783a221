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
  WORD scan;      // its scan code (set 1), for layouts that do not map the key
};

constexpr VirtualKey kVirtualKeys[] = {
    {"F5", VK_F5, false, 0x3F},
    {"space", VK_SPACE, false, 0x39},
    {"backspace", VK_BACK, false, 0x0E},
    {"volumemute", VK_VOLUME_MUTE, true, 0x20},
    {"volumeup", VK_VOLUME_UP, true, 0x30},
    {"volumedown", VK_VOLUME_DOWN, true, 0x2E},
    {"win", VK_LWIN, true, 0x5B},
    {"ctrl", VK_LCONTROL, false, 0x1D},
    {"a", 'A', false, 0x1E},
    {"c", 'C', false, 0x2E},
    {"s", 'S', false, 0x1F},
    {"u", 'U', false, 0x16},
    {"v", 'V', false, 0x2F},
    {"x", 'X', false, 0x2D},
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
  // The layout's own scan code where it has one; media keys often lack it
  // (wine's layouts do), and programs that read scan codes would drop them.
  const UINT mapped = MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC);
  in.ki.wScan = mapped ? static_cast<WORD>(mapped) : k.scan;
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
  if (sent != inputs.size()) return os_error(op, GetLastError());
  return Status::Ok();
}
