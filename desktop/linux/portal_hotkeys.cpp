#include "desktop/linux/portal_hotkeys.h"

#include <algorithm>
#include <system_error>

#include "base/posix/stop_pipe.h"
#include "base/stoppable_thread.h"
#include "desktop/linux/portal_bus.h"
#include "desktop/linux/x_hotkeys.h"

namespace {

constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// The shortcut's id in the session: its chord's index.
std::string shortcut_id(std::size_t chord) { return "hotkey" + std::to_string(chord); }

// The trigger as the XDG shortcuts specification writes it: "CTRL+ALT+t",
// "LOGO+F8", with the key's keysym name.
std::string preferred_trigger(const HotkeyChord& c) {
  std::string t;
  if (c.ctrl) t += "CTRL+";
  if (c.alt) t += "ALT+";
  if (c.shift) t += "SHIFT+";
  if (c.win) t += "LOGO+";
  const char* name = XKeysymToString(hotkey_keysym(c.key));
  return t + (name ? name : c.key);
}

class PortalHotkeys final : public HotkeyWatch {
 public:
  explicit PortalHotkeys(HotkeyPressed pressed) : pressed_(std::move(pressed)) {}

  ~PortalHotkeys() override {
    thread_.stop();
    sd_bus_slot_unref(activated_);
    portal_.close_session(session_);
  }

  // The session, the shortcuts bound, and the thread. Lines for what was
  // not bound go to `refused`; false when nothing could be.
  bool start(const std::vector<HotkeyChord>& chords, std::vector<std::string>& refused) {
    const std::string not_taken = "; the [hotkeys] rows are not taken";
    if (Status s = portal_.open(); !s) {
      refused.push_back("hotkeys: " + s.message + not_taken);
      return false;
    }
    PortalAnswer created;
    Status s = portal_.request(
        kShortcuts, "CreateSession", nullptr,
        [](sd_bus_message* m) {
          return sd_bus_message_append(m, "{sv}", "session_handle_token", "s", "meru_hotkeys");
        },
        created);
    if (s.kind == Status::Kind::unsupported) {
      refused.push_back(
          "hotkeys: this Wayland session's desktop portal offers no GlobalShortcuts (KDE "
          "Plasma's does, GNOME 43's does not)" +
          not_taken);
      return false;
    }
    if (!s || created.session_handle.empty()) {
      refused.push_back("hotkeys: " + (s ? std::string("CreateSession: no session") : s.message) +
                        not_taken);
      return false;
    }
    session_ = created.session_handle;
    // Listening before the bind, so no activation is missed.
    // Any sender: a well-known name is not what the signal carries.
    if (sd_bus_match_signal(portal_.bus, &activated_, nullptr, kPortalPath, kShortcuts, "Activated",
                            on_activated, this) < 0) {
      refused.push_back("hotkeys: cannot hear the portal's shortcuts" + not_taken);
      return false;
    }
    PortalAnswer bound;
    s = portal_.request(
        kShortcuts, "BindShortcuts",
        [&](sd_bus_message* m) {
          int r = sd_bus_message_append(m, "o", session_.c_str());
          if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa{sv})");
          for (std::size_t i = 0; r >= 0 && i < chords.size(); ++i) {
            const std::string id = shortcut_id(i), name = hotkey_chord_text(chords[i]);
            const std::string description = "MERU " + name, trigger = preferred_trigger(chords[i]);
            r = sd_bus_message_open_container(m, 'r', "sa{sv}");
            if (r >= 0) r = sd_bus_message_append(m, "s", id.c_str());
            if (r >= 0)
              r = sd_bus_message_append(m, "a{sv}", 2, "description", "s", description.c_str(),
                                        "preferred_trigger", "s", trigger.c_str());
            if (r >= 0) r = sd_bus_message_close_container(m);
          }
          if (r >= 0) r = sd_bus_message_close_container(m);
          if (r >= 0) r = sd_bus_message_append(m, "s", "");
          return r;
        },
        nullptr, bound, kPortalConsentTime);
    if (!s) {
      refused.push_back("hotkeys: " + s.message + not_taken);
      return false;
    }
    for (std::size_t i = 0; i < chords.size(); ++i)
      if (std::find(bound.shortcuts.begin(), bound.shortcuts.end(), shortcut_id(i)) ==
          bound.shortcuts.end())
        refused.push_back("hotkey " + hotkey_chord_text(chords[i]) +
                          ": the desktop did not bind it; not taken");
    chords_ = chords.size();
    if (Status p = stop_.open("the hotkeys"); !p) {
      refused.push_back(p.message);
      return false;
    }
    try {
      thread_.start([this](std::stop_token stop) { run(stop); }, [this] { stop_.stop(); });
    } catch (const std::system_error& e) {
      refused.push_back(std::string("hotkeys: cannot start their thread: ") + e.what());
      return false;
    }
    return true;
  }

 private:
  static int on_activated(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& self = *static_cast<PortalHotkeys*>(data);
    const char* session = nullptr;
    const char* id = nullptr;
    if (sd_bus_message_read(m, "os", &session, &id) < 0 || !session || !id) return 0;
    if (self.session_ != session) return 0;
    for (std::size_t i = 0; i < self.chords_; ++i)
      if (shortcut_id(i) == id) self.pressed_(i);
    return 0;
  }

  void run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      int r;
      while ((r = sd_bus_process(portal_.bus, nullptr)) > 0) {
      }
      if (r < 0) return;
      const StopPipe::Woken w =
          stop_.wait(sd_bus_get_fd(portal_.bus), short(sd_bus_get_events(portal_.bus)));
      if (w.stopped || w.failed || (w.revents & (POLLHUP | POLLERR))) return;
    }
  }

  HotkeyPressed pressed_;
  PortalBus portal_;  // the setup's, then the thread's alone
  std::string session_;
  std::size_t chords_ = 0;
  sd_bus_slot* activated_ = nullptr;
  StopPipe stop_;
  StoppableThread thread_;  // last: stopped before the rest goes
};

}  // namespace

std::unique_ptr<HotkeyWatch> portal_watch_hotkeys(const std::vector<HotkeyChord>& chords,
                                                  HotkeyPressed pressed,
                                                  std::vector<std::string>& refused) {
  auto watch = std::make_unique<PortalHotkeys>(std::move(pressed));
  if (!watch->start(chords, refused)) return nullptr;
  return watch;
}
