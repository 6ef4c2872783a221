#pragma once
// What the tray shows and notifies, read off the activity reports
// (core/activity.h): the listening state as the icon and its tooltip, and
// at the chosen desktop.notify level the news worth a notification.
#include <optional>
#include <string>

#include "core/activity.h"
#include "core/choices.h"
#include "desktop/tray.h"

struct TrayNotice {
  std::string summary;  // what kind of news ("聽到", "執行", "失敗", …)
  std::string body;     // the news itself
  bool operator==(const TrayNotice&) const = default;
};

class TrayFollow {
 public:
  // Takes one report. Returns the notification it makes at `level`, if any.
  std::optional<TrayNotice> take(const Activity& a, NotifyLevel level);
  // The icon, tooltip and check mark for everything taken so far.
  TrayView view() const;

 private:
  TrayLook rest_ = TrayLook::Off;  // hands-free listening's state, between captures
  bool capturing_ = false;         // a capture listens for speech
  bool recognising_ = false;       // a recording is with the service
  bool receiver_up_ = false;       // the receiver's link is up
  bool receiver_lost_ = false;     // it was up and went down: its return is news
};
