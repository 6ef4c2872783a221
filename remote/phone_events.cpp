/*
 * Turns activity reports into the JSON texts that the phone page shows, with PhoneView as the
 * memory between calls. phone_events first updates the view and then returns the messages for that
 * report; phone_hello writes out the same view whole, so a page that connects later starts from
 * the current state.
 */
#include "remote/phone_events.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/chinese_text.h"

namespace {

// Invalid UTF-8 (a heard text cut short) becomes U+FFFD rather than an
// exception: the page gets every message.
std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string message(const char* type, const std::string& text) {
  return dump({{"type", type}, {"text", text}});
}

}  // namespace

std::vector<std::string> phone_events(PhoneView& view, const Activity& a) {
  using K = Activity::Kind;
  std::string listening, heard;
  switch (a.kind) {
    case K::Calibrating:
      listening = "校準環境噪音…";
      break;
    case K::SpeakNow:
      // Rounded up, so 7.2 seconds left reads 8; the 1e-9 keeps 3.0000000001 from reading 4.
      // Reports within one second give the same text, which the comparison below drops.
      listening = "請說話　還有 " +
                  std::to_string(std::max(0, static_cast<int>(std::ceil(a.seconds_left - 1e-9)))) +
                  " 秒";
      break;
    case K::ListenFree:
      listening = "請說話（不限時間）";
      break;
    case K::Recognising:
      listening = "辨識中…";
      break;
    case K::HandsFreeAwake:
      // Also kept as rest, the state that the end of a later capture returns to.
      listening = view.rest = "聆聽中";
      break;
    case K::HandsFreeAsleep:
      listening = view.rest = "休眠（說「" + a.text + "」喚醒）";
      break;
    case K::HandsFreeOff:
      listening = view.rest = "待命";
      break;
    case K::Heard:
      heard = a.text;
      break;
    case K::NoSpeech:
      heard = "沒有語音";
      break;
    case K::Unintelligible:
      heard = "無法辨識語音";
      break;
    case K::ServiceError:
      heard = "服務錯誤（" + chinese_problem(a.text) + "）";
      break;
    case K::MicrophoneError:
      heard = "麥克風錯誤（" + chinese_problem(a.text) + "）";
      break;
    case K::CommandStarted:
      // Each command, the same row again too: the page shows each press ran.
      view.ran = a.text;
      // Leaves before the comparison below, where the still empty listening would blank the page's
      // state.
      return {message("ran", a.text)};
    default:
      return {};
  }
  std::vector<std::string> out;
  if (!heard.empty()) {
    // The capture is over: the listener is back at rest.
    view.heard = heard;
    // Sent even when it equals the last text, unlike the listening state.
    out.push_back(message("heard", heard));
    listening = view.rest;
  }
  if (listening != view.listening) {
    view.listening = listening;
    out.push_back(message("listening", listening));
  }
  return out;
}

std::string phone_hello(const PhoneView& view, const std::vector<PhoneButton>& buttons) {
  // An explicit array, so that no buttons gives [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  for (const PhoneButton& b : buttons) list.push_back({{"token", b.token}, {"label", b.label}});
  return dump({{"type", "hello"},
               {"buttons", list},
               {"listening", view.listening},
               {"heard", view.heard},
               {"ran", view.ran}});
}
