// What the phone page is told as the system works: a timed capture from
// calibration to its heard text, hands-free states, a command, and reports
// the page does not show; then the hello a new page gets.
#include "remote/phone_events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using K = Activity::Kind;

Activity speak_now(double left) {
  Activity a(K::SpeakNow);
  a.seconds_left = left;
  return a;
}

TEST(PhoneEvents, ReportsBecomeTheMessagesThePageShows) {
  const struct {
    Activity report;
    std::vector<std::string> messages;
  } steps[] = {
      {{K::Calibrating}, {R"({"text":"校準環境噪音…","type":"listening"})"}},
      {speak_now(9.5), {R"({"text":"請說話　還有 10 秒","type":"listening"})"}},
      {speak_now(9.2), {}},  // the same whole second: nothing new
      {{K::InputLevel}, {}},
      {{K::Recognising}, {R"({"text":"辨識中…","type":"listening"})"}},
      // The capture ends: what was heard, and the listener at rest again.
      {{K::Heard, "幾點"},
       {R"({"text":"幾點","type":"heard"})", R"({"text":"待命","type":"listening"})"}},
      {{K::CommandStarted, "語音「幾點」：報時"},
       {R"({"text":"語音「幾點」：報時","type":"ran"})"}},
      {{K::SpeakingStarted, "上午9點05分"}, {}},
      {{K::HandsFreeAsleep, "電腦醒來"},
       {R"({"text":"休眠（說「電腦醒來」喚醒）","type":"listening"})"}},
      {{K::HandsFreeAwake}, {R"({"text":"聆聽中","type":"listening"})"}},
      {{K::ListenFree}, {R"({"text":"請說話（不限時間）","type":"listening"})"}},
      // A capture hands-free returns to listening, not to 待命.
      {{K::NoSpeech},
       {R"({"text":"沒有語音","type":"heard"})", R"({"text":"聆聽中","type":"listening"})"}},
      {{K::HandsFreeOff}, {R"({"text":"待命","type":"listening"})"}},
      {{K::CommandStarted, "遙控 G00：報時"}, {R"({"text":"遙控 G00：報時","type":"ran"})"}},
      {{K::CommandStarted, "遙控 G00：報時"}, {R"({"text":"遙控 G00：報時","type":"ran"})"}},
      // A text cut in the middle of a character still makes valid JSON.
      {{K::Heard, "\xe5\xb9"}, {R"({"text":"�","type":"heard"})"}},
  };
  PhoneView view;
  for (const auto& s : steps) {
    const std::vector<std::string> got = phone_events(view, s.report);
    EXPECT_EQ(got, s.messages) << static_cast<int>(s.report.kind) << " " << s.report.text;
    for (const std::string& m : got) EXPECT_TRUE(nlohmann::json::accept(m)) << m;
  }
}

TEST(PhoneEvents, HelloCarriesTheButtonsAndTheWholeView) {
  PhoneView view;
  phone_events(view, {K::Heard, "幾點"});
  phone_events(view, {K::CommandStarted, "遙控 G00：報時"});
  const nlohmann::json hello = nlohmann::json::parse(
      phone_hello(view, {{"G00", "報時", "G00"}, {"LED\\x01", "提示音、暫停、說話", "LED\x01"}}));
  EXPECT_EQ(hello, nlohmann::json::parse(R"({"type":"hello",
      "buttons":[{"token":"G00","label":"報時"},{"token":"LED\\x01","label":"提示音、暫停、說話"}],
      "listening":"待命","heard":"幾點","ran":"遙控 G00：報時"})"));
}

}  // namespace
