#include "desktop/windows/win_hotkeys.h"

#include <windows.h>

#include <future>
#include <system_error>

#include "base/stoppable_thread.h"

#include "base/os_error.h"

namespace {

struct NamedKey {
  const char* name;
  UINT vk;
};
constexpr NamedKey kNamedKeys[] = {
    {"space", VK_SPACE}, {"escape", VK_ESCAPE},  {"return", VK_RETURN}, {"enter", VK_RETURN},
    {"tab", VK_TAB},     {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"insert", VK_INSERT},
    {"home", VK_HOME},   {"end", VK_END},        {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT},
    {"up", VK_UP},       {"down", VK_DOWN},      {"left", VK_LEFT},     {"right", VK_RIGHT},
};

// The virtual key of a chord's key on the current layout; 0 when it has none.
UINT chord_vk(const std::string& key) {
  if (key.size() == 1) {
    const SHORT scan = VkKeyScanW(static_cast<WCHAR>(static_cast<unsigned char>(key[0])));
    return scan == -1 ? 0 : LOBYTE(scan);
  }
  if (key.size() >= 2 && key[0] == 'f') return VK_F1 + (std::stoi(key.substr(1)) - 1);
  for (const NamedKey& k : kNamedKeys)
    if (key == k.name) return k.vk;
  return 0;
}

UINT chord_modifiers(const HotkeyChord& c) {
  // MOD_NOREPEAT: a chord held down is one press.
  return (c.ctrl ? MOD_CONTROL : 0) | (c.alt ? MOD_ALT : 0) | (c.shift ? MOD_SHIFT : 0) |
         (c.win ? MOD_WIN : 0) | MOD_NOREPEAT;
}

class WinHotkeys final : public HotkeyWatch {
 public:
  // Registers on the new thread (a hotkey belongs to the thread that
  // registers it) and returns once that is done, with the refused lines.
  WinHotkeys(const std::vector<HotkeyChord>& chords, HotkeyPressed pressed,
             std::vector<std::string>& refused)
      : pressed_(std::move(pressed)) {
    std::promise<std::vector<std::string>> registered;
    std::future<std::vector<std::string>> lines = registered.get_future();
    try {
      thread_.start([this, &chords, &registered](std::stop_token) { run(chords, registered); },
                    [this] { PostThreadMessageW(thread_id_, WM_QUIT, 0, 0); });
    } catch (const std::system_error& e) {
      refused.push_back(std::string("hotkeys: cannot start their thread: ") + e.what());
      return;
    }
    std::vector<std::string> got = lines.get();
    refused.insert(refused.end(), got.begin(), got.end());
  }

 private:
  void run(const std::vector<HotkeyChord>& chords,
           std::promise<std::vector<std::string>>& registered) {
    thread_id_ = GetCurrentThreadId();
    MSG msg;
    // Makes the thread's message queue before anyone may post to it.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    std::vector<std::string> refused;
    std::vector<int> ids;
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const std::string name = hotkey_chord_text(chords[i]);
      const UINT vk = chord_vk(chords[i].key);
      if (vk == 0) {
        refused.push_back("hotkey " + name + ": the keyboard layout has no key for it; not taken");
        continue;
      }
      const int id = static_cast<int>(i) + 1;
      if (!RegisterHotKey(nullptr, id, chord_modifiers(chords[i]), vk)) {
        const DWORD error = GetLastError();
        refused.push_back(error == ERROR_HOTKEY_ALREADY_REGISTERED
                              ? "hotkey " + name + " is held by another program; not taken"
                              : os_error("hotkey " + name, error).message + "; not taken");
        continue;
      }
      ids.push_back(id);
    }
    registered.set_value(std::move(refused));
    // GetMessage sleeps until a hotkey's message or the stop's WM_QUIT.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
      if (msg.message == WM_HOTKEY) pressed_(static_cast<std::size_t>(msg.wParam) - 1);
    for (int id : ids) UnregisterHotKey(nullptr, id);
  }

  HotkeyPressed pressed_;
  DWORD thread_id_ = 0;     // set by the thread before the constructor returns
  StoppableThread thread_;  // last: its stop posts WM_QUIT, and it is joined first
};

}  // namespace

std::unique_ptr<HotkeyWatch> win_watch_hotkeys(const std::vector<HotkeyChord>& chords,
                                               HotkeyPressed pressed,
                                               std::vector<std::string>& refused) {
  return std::make_unique<WinHotkeys>(chords, std::move(pressed), refused);
}
