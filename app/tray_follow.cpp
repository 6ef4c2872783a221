/*
 * Folds each activity report into a few flags and derives the tray's look from them on demand.
 * take() updates the flags whatever the notify level, which only decides whether a notice is
 * returned. view() changes nothing, so it can be called after every report.
 */
#include "app/tray_follow.h"

namespace {

const char* look_word(TrayLook look) {
  switch (look) {
    case TrayLook::Off:
      return "關閉";
    case TrayLook::Asleep:
      return "休眠";
    case TrayLook::Awake:
      return "醒著";
    case TrayLook::Recognising:
      return "辨識中";
  }
  return "";
}

}  // namespace

std::optional<TrayNotice> TrayFollow::take(const Activity& a, NotifyLevel level) {
  using K = Activity::Kind;
  std::optional<TrayNotice> news;   // what was heard or ran: level "all"
  std::optional<TrayNotice> fault;  // what failed, the receiver lost and back: "errors" too
  switch (a.kind) {
    case K::Calibrating:
    case K::SpeakNow:
    case K::ListenFree:
      capturing_ = true;
      recognising_ = false;
      break;
    case K::Recognising:
      recognising_ = true;
      break;
    case K::Heard:
      capturing_ = recognising_ = false;
      news = TrayNotice{"聽到", a.text};
      break;
    case K::NoSpeech:
    case K::Unintelligible:
      capturing_ = recognising_ = false;
      break;
    case K::ServiceError:
    case K::MicrophoneError:
      capturing_ = recognising_ = false;
      fault = TrayNotice{a.kind == K::ServiceError ? "辨識失敗" : "麥克風失敗", a.text};
      break;
    case K::HandsFreeAsleep:
      rest_ = TrayLook::Asleep;
      recognising_ = false;
      break;
    case K::HandsFreeAwake:
      rest_ = TrayLook::Awake;
      break;
    case K::HandsFreeOff:
      rest_ = TrayLook::Off;
      capturing_ = recognising_ = false;
      break;
    case K::ReceiverUp:
      // The first connection is silent; only a return after a loss is news.
      if (receiver_lost_) fault = TrayNotice{"遙控器已連線", a.text};
      receiver_up_ = true;
      receiver_lost_ = false;
      break;
    case K::ReceiverDown:
      if (receiver_up_) fault = TrayNotice{"遙控器斷線", a.text};
      // Must read receiver_up_ before it is cleared. Up, Down, Down, Up gives two notices: the
      // first Down and the last Up.
      receiver_lost_ = receiver_lost_ || receiver_up_;
      receiver_up_ = false;
      break;
    case K::CommandStarted:
      news = TrayNotice{"執行", a.text};
      break;
    case K::CommandFailed:
      fault = TrayNotice{"失敗", a.text};
      break;
    default:
      break;
  }
  // One report sets at most one of the two, so neither hides the other.
  if (fault && level != NotifyLevel::Off) return fault;
  if (news && level == NotifyLevel::All) return news;
  return std::nullopt;
}

TrayView TrayFollow::view() const {
  // Recognising outranks capturing, and rest_ shows once both end. A capture with hands-free off
  // thus looks awake, yet the check mark, read from rest_ alone, stays off.
  const TrayLook look = recognising_ ? TrayLook::Recognising : capturing_ ? TrayLook::Awake : rest_;
  return {look, rest_ != TrayLook::Off, std::string("聆聽：") + look_word(look)};
}
