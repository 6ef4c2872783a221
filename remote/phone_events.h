#pragma once
// What the phone page shows live, and the JSON messages that tell it: the
// listening state, what MERU heard and the row it ran. Made on the main
// thread from the activity reports (core/activity.h), sent by the server's
// own sender (remote/phone_server.h).
//
//   on connect: {"type":"hello","buttons":[{"token":"G00","label":"報時"},…],
//                "listening":"待命","heard":"","ran":""}
//   then:       {"type":"listening","text":"請說話　還有 8 秒"}
//               {"type":"heard","text":"幾點"}
//               {"type":"ran","text":"遙控 G00：報時"}
#include <string>
#include <vector>

#include "core/activity.h"

// A button the page offers: a remote token that a button row maps to.
struct PhoneButton {
  std::string token;  // as the console writes it between b'…' (remote/tokens.h): what a press names
  std::string label;  // its row's verbs, as the window's 指令 row names them ("報時")
  std::string bytes;  // the row's token itself, as a receiver's chunk would carry it
};

struct PhoneView {
  std::string listening = "待命";
  std::string rest = "待命";  // the listening state between captures (hands-free or not)
  std::string heard;
  std::string ran;
};

// Takes one report into `view`; the messages that tell the pages of the
// change, in order (none when it changes nothing they show).
std::vector<std::string> phone_events(PhoneView& view, const Activity& a);

// The first message of a connection: the buttons and the whole view.
std::string phone_hello(const PhoneView& view, const std::vector<PhoneButton>& buttons);
