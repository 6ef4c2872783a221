// The Windows desktop backend: the shell's open action (or the configured
// open command), SendInput keys, the CF_UNICODETEXT clipboard, the tone
// through the mixer, drive space through GetDiskFreeSpaceExW, and standby
// through the power menu's keys (or the configured suspend command).
#include <windows.h>
// after windows.h, which it needs
#include <objbase.h>

#include <memory>

#include "base/stop_request.h"
#include "base/windows/win_text.h"
#include "desktop/desktop.h"
#include "desktop/tone.h"
#include "desktop/windows/win_clipboard.h"
#include "desktop/windows/win_hotkeys.h"
#include "desktop/windows/win_keys.h"
#include "desktop/windows/win_open.h"

namespace {

struct WindowsDesktop {
  HWND clipboard_owner = nullptr;  // a message-only window: setting the clipboard needs a window
  bool com_started = false;
  std::vector<std::string> open_command;
  std::vector<std::string> suspend_command;
  std::string drive_c;

  ~WindowsDesktop() {
    if (clipboard_owner) DestroyWindow(clipboard_owner);
    if (com_started) CoUninitialize();
  }
};

// "C:" (any case) is the drive desktop.drive_c names; other letters are
// their own roots.
Status disk_space(const std::string& drive, const std::string& drive_c, DriveSpace& out) {
  std::string root;
  if (drive == "C:" || drive == "c:")
    root = drive_c;
  else if (drive.size() == 2 && drive[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(drive[0])))
    root = drive + "\\";
  else
    return Status::Error("drive_space \"" + drive + "\": not a drive letter");
  ULARGE_INTEGER avail{}, total{}, free_all{};
  if (!GetDiskFreeSpaceExW(widen(root).c_str(), &avail, &total, &free_all))
    return os_error("drive_space " + drive + " (" + root + ")", GetLastError());
  out.total = total.QuadPart;
  out.free = avail.QuadPart;
  out.used = out.total >= out.free ? out.total - out.free : 0;
  return Status::Ok();
}

}  // namespace

Status desktop_init(const DesktopSettings& settings, Desktop& desk) {
  auto b = std::make_shared<WindowsDesktop>();
  b->open_command = settings.open_command;
  b->suspend_command = settings.suspend_command;
  b->drive_c = settings.drive_c.empty() ? "C:\\" : settings.drive_c;
  // The shell's open action may hand the item to COM-based handlers.
  b->com_started =
      SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  b->clipboard_owner = CreateWindowExW(0, L"STATIC", L"MERU clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
  const Status no_window = b->clipboard_owner ? Status::Ok() : os_error("", GetLastError());

  Desktop d;
  d.open_target = [b](const std::string& target) { return open_item(b->open_command, target); };
  d.press_key = [](const std::string& name) { return send_keys({name}, "press_key " + name); };
  d.press_hotkey = [](const std::vector<std::string>& names) {
    return send_keys(names, "press_hotkey " + chord_text(names));
  };
  d.clipboard_set = [b, no_window](const std::string& text) {
    if (!b->clipboard_owner)
      return Status::Error(no_window.kind, "clipboard_set: " + no_window.message);
    return win_clipboard_set(b->clipboard_owner, text);
  };
  d.clipboard_get = [b, no_window](std::string& text) {
    text.clear();
    if (!b->clipboard_owner)
      return Status::Error(no_window.kind, "clipboard_get: " + no_window.message);
    return win_clipboard_get(b->clipboard_owner, text);
  };
  // The system serves the clipboard itself, so a pause is a plain wait,
  // which a stop request (Ctrl+C, the console's close) ends.
  d.pause = [](double seconds) { sleep_unless_stopped(seconds); };
  d.play_tone = [](int hz, int ms) { return play_sine(hz, ms); };
  d.drive_space = [b](const std::string& drive, DriveSpace& out) {
    return disk_space(drive, b->drive_c, out);
  };
  // Without a suspend command, stby() walks the power menu (Win+X, U, S).
  if (!b->suspend_command.empty()) {
    d.suspend = [b] {
      if (Status s = start_detached(b->suspend_command); !s)
        return Status::Error("suspend: " + s.message + " (desktop.suspend_command)");
      return Status::Ok();
    };
  }
  d.watch_hotkeys = win_watch_hotkeys;
  desk = std::move(d);
  return Status::Ok();
}
