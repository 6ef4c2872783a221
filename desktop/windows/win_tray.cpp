// The tray on Windows: one notification-area icon (Shell_NotifyIconW) with
// the listening state as its icon and tooltip, its menu (TrackPopupMenu) on
// a right click, and the notifications as its balloons, which replace one
// another. A thread of its own owns a hidden window that receives the
// icon's clicks; the main thread hands it views and notifications through
// posted messages and never waits for it.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/windows/win_text.h"
#include "desktop/tray.h"

namespace {

constexpr UINT kIconMessage = WM_APP + 1;  // the icon's mouse events
constexpr UINT kViewMessage = WM_APP + 2;  // a new view waits
constexpr UINT kNoticeMessage = WM_APP + 3;
constexpr UINT kEndMessage = WM_APP + 4;
constexpr UINT kIconId = 1;
constexpr UINT kFirstCommand = 100;  // menu entry i is command kFirstCommand + i
constexpr int kIconSize = 16;
constexpr const wchar_t* kWindowClass = L"MeruTrayWindow";

// A dot of the look's colour, drawn as a 32-bit icon with its alpha.
HICON make_icon(TrayLook look) {
  const COLORREF rgb = look == TrayLook::Off      ? RGB(128, 128, 128)
                       : look == TrayLook::Asleep ? RGB(70, 110, 200)
                       : look == TrayLook::Awake  ? RGB(40, 190, 80)
                                                  : RGB(240, 160, 30);
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = kIconSize;
  h.bV5Height = -kIconSize;  // top-down
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00ff0000;
  h.bV5GreenMask = 0x0000ff00;
  h.bV5BlueMask = 0x000000ff;
  h.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits,
                                   nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color) return LoadIcon(nullptr, IDI_APPLICATION);
  auto* px = static_cast<DWORD*>(bits);
  const double c = (kIconSize - 1) / 2.0, r2 = (kIconSize / 2.0 - 1) * (kIconSize / 2.0 - 1);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      const bool in = (x - c) * (x - c) + (y - c) * (y - c) <= r2;
      px[y * kIconSize + x] = in ? 0xff000000u | (DWORD(GetRValue(rgb)) << 16) |
                                       (DWORD(GetGValue(rgb)) << 8) | GetBValue(rgb)
                                 : 0;
    }
  HBITMAP mask = CreateBitmap(kIconSize, kIconSize, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(color);
  return icon ? icon : LoadIcon(nullptr, IDI_APPLICATION);
}

void copy_text(wchar_t* to, std::size_t size, const std::string& text) {
  std::wstring w = widen(text);
  if (w.size() >= size) w.resize(size - 1);
  std::wmemcpy(to, w.c_str(), w.size() + 1);
}

struct WinTray {
  TraySetup setup;

  std::mutex mu;  // guards the two below
  TrayView wanted;
  std::optional<std::pair<std::string, std::string>> notice;

  TrayEventQueue events;  // for next_event, locked on its own

  std::atomic<HWND> window{nullptr};
  // The tray thread's own.
  HICON icons[4] = {};
  TrayView shown;
  bool added = false;
  UINT taskbar_created = 0;  // the message a restarted taskbar sends: add the icon again
  std::jthread thread;

  ~WinTray() { thread = {}; }

  void post(TrayEvent e) {
    if (events.post(std::move(e)) && setup.wake) setup.wake();
  }

  NOTIFYICONDATAW data(UINT flags) const {
    NOTIFYICONDATAW n{};
    n.cbSize = sizeof n;
    n.hWnd = window.load();
    n.uID = kIconId;
    n.uFlags = flags;
    n.uCallbackMessage = kIconMessage;
    n.hIcon = icons[int(shown.look)];
    copy_text(n.szTip, std::size(n.szTip),
              setup.title + (shown.tooltip.empty() ? "" : "\n" + shown.tooltip));
    return n;
  }

  void add_icon() {
    NOTIFYICONDATAW n = data(NIF_ICON | NIF_TIP | NIF_MESSAGE);
    added = Shell_NotifyIconW(NIM_ADD, &n) != FALSE;
  }

  void apply_view() {
    {
      std::lock_guard lock(mu);
      shown = wanted;
    }
    NOTIFYICONDATAW n = data(NIF_ICON | NIF_TIP);
    if (added) Shell_NotifyIconW(NIM_MODIFY, &n);
  }

  void apply_notice() {
    std::optional<std::pair<std::string, std::string>> n;
    {
      std::lock_guard lock(mu);
      n.swap(notice);
    }
    if (!n || !added) return;
    NOTIFYICONDATAW d = data(NIF_INFO);
    copy_text(d.szInfoTitle, std::size(d.szInfoTitle), n->first);
    copy_text(d.szInfo, std::size(d.szInfo), n->second);
    d.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &d);
  }

  void menu() {
    HWND w = window.load();
    HMENU m = CreatePopupMenu();
    if (!m) return;
    for (std::size_t i = 0; i < setup.menu.size(); ++i) {
      const TrayEntry& e = setup.menu[i];
      const UINT checked = e.check && shown.hands_free ? MF_CHECKED : MF_UNCHECKED;
      AppendMenuW(m, MF_STRING | checked, kFirstCommand + i, widen(e.label).c_str());
    }
    POINT at{};
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if our window is
    // in the foreground while it is open.
    SetForegroundWindow(w);
    const UINT picked = UINT(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                            at.y, 0, w, nullptr));
    PostMessageW(w, WM_NULL, 0, 0);
    DestroyMenu(m);
    if (picked >= kFirstCommand && picked < kFirstCommand + setup.menu.size())
      post({setup.menu[picked - kFirstCommand].action, ""});
  }

  LRESULT handle(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kIconMessage) {
      switch (LOWORD(lp)) {
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          menu();
          break;
        case WM_LBUTTONUP:
          post({TrayAction::OpenWindow, ""});
          break;
      }
      return 0;
    }
    if (msg == kViewMessage) return apply_view(), 0;
    if (msg == kNoticeMessage) return apply_notice(), 0;
    if (msg == kEndMessage) {
      if (added) {
        NOTIFYICONDATAW n = data(0);
        Shell_NotifyIconW(NIM_DELETE, &n);
      }
      DestroyWindow(w);
      return 0;
    }
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    if (taskbar_created && msg == taskbar_created) {
      add_icon();
      return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
  }

  static LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(w, GWLP_USERDATA,
                        LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* t = reinterpret_cast<WinTray*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    return t ? t->handle(w, msg, wp, lp) : DefWindowProcW(w, msg, wp, lp);
  }

  void run(std::stop_token stop) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = window_proc;
    c.hInstance = self;
    c.lpszClassName = kWindowClass;
    RegisterClassExW(&c);  // fails harmlessly when registered already
    for (int i = 0; i < 4; ++i) icons[i] = make_icon(TrayLook(i));
    taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    // A hidden top-level window: a message-only one would miss the
    // taskbar's restart message.
    HWND w = CreateWindowExW(0, kWindowClass, L"MERU", 0, 0, 0, 0, 0, nullptr, nullptr, self, this);
    if (!w) {
      post({std::nullopt, "Tray: no window for the tray icon (error " +
                              std::to_string(GetLastError()) + "), so no tray icon"});
      return;
    }
    window = w;
    {
      std::lock_guard lock(mu);
      shown = wanted;
    }
    add_icon();
    // At a log-in start the taskbar may not be there yet: its start message
    // (taskbar_created) adds the icon then.
    if (!added)
      post({std::nullopt,
            "Tray: the taskbar took no icon (Shell_NotifyIcon failed), so no tray icon until "
            "the taskbar starts"});
    std::stop_callback end(stop, [w] { PostMessageW(w, kEndMessage, 0, 0); });
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    window = nullptr;
    for (HICON& i : icons)
      if (i) DestroyIcon(i);
  }
};

}  // namespace

Tray tray_open(const TraySetup& setup) {
  auto t = std::make_shared<WinTray>();
  t->setup = setup;
  WinTray* raw = t.get();
  t->thread = std::jthread([raw](std::stop_token stop) { raw->run(stop); });
  Tray tray;
  tray.show = [raw](const TrayView& v) {
    {
      std::lock_guard lock(raw->mu);
      if (raw->wanted == v) return;
      raw->wanted = v;
    }
    if (HWND w = raw->window.load()) PostMessageW(w, kViewMessage, 0, 0);
  };
  tray.notify = [raw](const std::string& summary, const std::string& body) {
    if (!raw->setup.notifications) return;
    {
      std::lock_guard lock(raw->mu);
      raw->notice.emplace(summary, body);
    }
    if (HWND w = raw->window.load()) PostMessageW(w, kNoticeMessage, 0, 0);
  };
  tray.next_event = [raw] { return raw->events.next(); };
  tray.backend = t;
  return tray;
}
