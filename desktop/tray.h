#pragma once
// The tray icon and the desktop notifications: how MERU shows from behind
// other windows that its microphone is open, and what it heard and did.
// Linux: a StatusNotifierItem with a com.canonical.dbusmenu menu and
// org.freedesktop.Notifications, on the session bus (desktop/linux);
// Windows: Shell_NotifyIcon, its menu and balloons (desktop/windows).
//
// Both are optional: where the desktop shows no tray or runs no
// notification service, the calls below do nothing and MERU works as
// without them. The backend runs on a thread of its own and never runs a
// command: a pick from the menu comes back as an event that the main loop
// takes (next_event), one at a time, like a key.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the icon shows: the listening state.
enum class TrayLook {
  Off,          // no capture, hands-free listening off
  Asleep,       // hands-free listening waits for its wake phrase
  Awake,        // the microphone takes commands (hands-free awake, or a capture)
  Recognising,  // a recording is with the recognition service
};

struct TrayView {
  TrayLook look = TrayLook::Off;
  bool hands_free = false;  // hands-free listening is on (the menu's check mark)
  std::string tooltip;      // one line under the title
  bool operator==(const TrayView&) const = default;
};

// The menu's entries, in order.
enum class TrayAction { ListenNow, HandsFree, OpenWindow, OpenCommands, PairPhone, Quit };
struct TrayEntry {
  TrayAction action;
  std::string label;
  bool check = false;  // shows a check mark that follows TrayView::hands_free
};

struct TraySetup {
  std::string title;            // the icon's name and the tooltip's first line
  std::vector<TrayEntry> menu;  // in order
  bool notifications = false;   // notify() shows something (else it does nothing)
  std::function<void()> wake;   // called on the tray's thread when an event waits
  // Why the session bus is not to be used (Desktop::no_bus): the tray then
  // gives its one line at once, without trying the bus.
  std::string no_bus;
};

// What the tray has for the main loop: a pick from the menu, or the one
// line that says why there is no icon (start-up only).
struct TrayEvent {
  std::optional<TrayAction> action;
  std::string note;
};

// The events a backend's thread posts and the main thread takes, oldest
// first. Menu picks beyond the bound are dropped: nobody clicks eight
// times faster than a command runs on purpose.
class TrayEventQueue {
 public:
  // False when the queue was full and `e` was dropped.
  bool post(TrayEvent e) {
    std::lock_guard lock(mu_);
    if (events_.size() >= kMax) return false;
    events_.push_back(std::move(e));
    return true;
  }
  std::optional<TrayEvent> next() {
    std::lock_guard lock(mu_);
    if (events_.empty()) return std::nullopt;
    TrayEvent e = std::move(events_.front());
    events_.pop_front();
    return e;
  }

 private:
  static constexpr std::size_t kMax = 8;
  std::mutex mu_;
  std::deque<TrayEvent> events_;
};

// The tray's operations; each may be called from the main thread only and
// returns at once (the work is done on the tray's thread, every bus call or
// window call bounded in time).
struct Tray {
  // Shows `view`: the icon, the tooltip, the menu's check mark.
  std::function<void(const TrayView& view)> show;
  // One notification; it replaces the one shown before it rather than
  // stacking. Does nothing without TraySetup::notifications.
  std::function<void(const std::string& summary, const std::string& body)> notify;
  // The oldest event not yet taken, or none.
  std::function<std::optional<TrayEvent>()> next_event;
  std::shared_ptr<void> backend;  // its thread stops and joins when the last copy goes
};

// Starts the tray: the icon appears once the desktop has taken it (the
// registration is answered on the tray's thread; a refusal or no answer
// within a few seconds comes back as a note). An empty Tray where the
// platform has none.
Tray tray_open(const TraySetup& setup);
