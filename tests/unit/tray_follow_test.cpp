// What the tray shows and notifies for a run of activity reports
// (app/tray_follow.h): the listening state through captures and hands-free
// listening, and the notifications of each desktop.notify level.
#include "app/tray_follow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = Activity::Kind;

struct LookCase {
  const char* name;
  std::vector<Activity> reports;
  TrayLook look;
  bool hands_free;
  const char* tooltip;
};

// The icon is the capture's while one runs, hands-free listening's state
// otherwise; the level bar, speech and commands leave it alone.
TEST(TrayFollow, IconFollowsCapturesAndHandsFreeListening) {
  const LookCase cases[] = {
      {"nothing yet", {}, TrayLook::Off, false, "聆聽：關閉"},
      {"a capture calibrates", {{K::Calibrating}}, TrayLook::Awake, false, "聆聽：醒著"},
      {"a free listen waits",
       {{K::ListenFree}, {K::InputLevel}},
       TrayLook::Awake,
       false,
       "聆聽：醒著"},
      {"a capture's recording is recognised",
       {{K::Calibrating}, {K::SpeakNow}, {K::Recognising}},
       TrayLook::Recognising,
       false,
       "聆聽：辨識中"},
      {"a capture ends with a text",
       {{K::Calibrating}, {K::Recognising}, {K::Heard, "幾點"}},
       TrayLook::Off,
       false,
       "聆聽：關閉"},
      {"a capture hears nobody",
       {{K::Calibrating}, {K::SpeakNow}, {K::NoSpeech}},
       TrayLook::Off,
       false,
       "聆聽：關閉"},
      {"a capture's service fails",
       {{K::Calibrating}, {K::Recognising}, {K::ServiceError, "x"}},
       TrayLook::Off,
       false,
       "聆聽：關閉"},
      {"hands-free asleep",
       {{K::HandsFreeAsleep, "電腦醒來"}},
       TrayLook::Asleep,
       true,
       "聆聽：休眠"},
      {"asleep, recognising what might be the wake phrase",
       {{K::HandsFreeAsleep, "電腦醒來"}, {K::Recognising}},
       TrayLook::Recognising,
       true,
       "聆聽：辨識中"},
      {"woken by the phrase",
       {{K::HandsFreeAsleep, "電腦醒來"},
        {K::Recognising},
        {K::Heard, "電腦醒來"},
        {K::HandsFreeAwake}},
       TrayLook::Awake,
       true,
       "聆聽：醒著"},
      {"put to sleep by the phrase",
       {{K::HandsFreeAwake},
        {K::Recognising},
        {K::Heard, "電腦休息"},
        {K::HandsFreeAsleep, "電腦醒來"}},
       TrayLook::Asleep,
       true,
       "聆聽：休眠"},
      {"a capture while asleep goes back to sleep",
       {{K::HandsFreeAsleep, "電腦醒來"}, {K::Calibrating}, {K::Recognising}, {K::Unintelligible}},
       TrayLook::Asleep,
       true,
       "聆聽：休眠"},
      {"the microphone fails while awake",
       {{K::HandsFreeAwake}, {K::MicrophoneError, "gone"}},
       TrayLook::Awake,
       true,
       "聆聽：醒著"},
      {"listening switched off mid-capture",
       {{K::HandsFreeAwake}, {K::ListenFree}, {K::HandsFreeOff}},
       TrayLook::Off,
       false,
       "聆聽：關閉"},
      {"speech and commands change nothing",
       {{K::HandsFreeAwake},
        {K::SpeakingStarted, "下午3點"},
        {K::SpeakingEnded},
        {K::CommandStarted, "按鍵 T"},
        {K::ReceiverUp, "/dev/pts/3"}},
       TrayLook::Awake,
       true,
       "聆聽：醒著"},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrayFollow f;
    for (const Activity& a : c.reports) (void)f.take(a, NotifyLevel::All);
    const TrayView v = f.view();
    EXPECT_EQ(v.look, c.look);
    EXPECT_EQ(v.hands_free, c.hands_free);
    EXPECT_EQ(v.tooltip, c.tooltip);
  }
}

struct NoticeCase {
  const char* name;
  std::vector<Activity> reports;
  NotifyLevel level;
  std::vector<TrayNotice> want;
};

// "off" sends nothing, "errors" what failed and the receiver lost and back,
// "all" also what was heard and what ran. A receiver that was never up is
// not lost; one that stays down is lost once.
TEST(TrayFollow, NotificationsFollowTheLevel) {
  const std::vector<Activity> capture = {{K::CommandStarted, "按鍵 SPACE：timed_capture"},
                                         {K::Calibrating},
                                         {K::Recognising},
                                         {K::Heard, "幾點"},
                                         {K::CommandStarted, "語音「幾點」：tell_time"},
                                         {K::CommandFailed, "tell_time: no voice"}};
  const std::vector<Activity> receiver = {
      {K::ReceiverDown, "沒有 com.txt"}, {K::ReceiverUp, "/dev/pts/3"},
      {K::ReceiverDown, "link lost"},    {K::ReceiverDown, "could not open"},
      {K::ReceiverUp, "/dev/pts/4"},     {K::ReceiverUp, "/dev/pts/4"}};
  const NoticeCase cases[] = {
      {"off: a capture", capture, NotifyLevel::Off, {}},
      {"off: the receiver", receiver, NotifyLevel::Off, {}},
      {"errors: a capture", capture, NotifyLevel::Errors, {{"失敗", "tell_time: no voice"}}},
      {"all: a capture",
       capture,
       NotifyLevel::All,
       {{"執行", "按鍵 SPACE：timed_capture"},
        {"聽到", "幾點"},
        {"執行", "語音「幾點」：tell_time"},
        {"失敗", "tell_time: no voice"}}},
      {"errors: the receiver lost and back",
       receiver,
       NotifyLevel::Errors,
       {{"遙控器斷線", "link lost"}, {"遙控器已連線", "/dev/pts/4"}}},
      {"errors: the recognition service and the microphone",
       {{K::ServiceError, "HTTP 500"}, {K::MicrophoneError, "unplugged"}, {K::NoSpeech}},
       NotifyLevel::Errors,
       {{"辨識失敗", "HTTP 500"}, {"麥克風失敗", "unplugged"}}},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrayFollow f;
    std::vector<TrayNotice> got;
    for (const Activity& a : c.reports)
      if (auto n = f.take(a, c.level)) got.push_back(*n);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
