/*
 * Checks the Chinese sentences for time and date, first as plain functions of a tm, then as two
 * steps run through run_steps. The first part compares fixed readings with fixed answers. The
 * second expects no particular moment, so it checks the shape of the logged text and then requires
 * the fake desktop to have been told to say that same text.
 */
#include <gtest/gtest.h>

#include "support/receiver.h"

#include <regex>

#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "reports/time_date.h"

#include "commands/steps.h"

namespace {

// A local calendar day at noon; mktime fills in the weekday, so the weekday
// word is checked against the real calendar, not against a hand-set field.
std::tm local_day(int year, int month, int day) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 2024, 2, 29 is stored as 124, 1, 29.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  std::mktime(&t);
  return t;
}

TEST(TimeDate, SentencesForClockReadings) {
  struct Time {
    int h, m;
    const char* sentence;
  };
  // Hours 0 and 12 both read as 12, minutes keep two digits, and 17:59 to 18:00 crosses from 下午 to
  // 晚上.
  const Time times[] = {
      {0, 5, "上午12點05分"},   {9, 7, "上午9點07分"},  {12, 30, "下午12點30分"},
      {17, 59, "下午5點59分"},  {18, 0, "晚上6點00分"}, {23, 45, "晚上11點45分"},
      {11, 59, "上午11點59分"}, {13, 0, "下午1點00分"}, {0, 0, "上午12點00分"},
  };
  for (const Time& c : times) {
    std::tm t{};
    t.tm_hour = c.h;
    t.tm_min = c.m;
    EXPECT_EQ(time_sentence(t), c.sentence) << c.h << ":" << c.m;
  }

  struct Date {
    int y, mo, d;
    const char* sentence;
  };
  const Date dates[] = {
      {2025, 3, 4, "2025年3月4日，星期二"},     {2023, 12, 31, "2023年12月31日，星期日"},
      {2024, 1, 1, "2024年1月1日，星期一"},     {2024, 2, 29, "2024年2月29日，星期四"},
      {2025, 10, 11, "2025年10月11日，星期六"},
  };
  for (const Date& c : dates)
    EXPECT_EQ(date_sentence(local_day(c.y, c.mo, c.d)), c.sentence)
        << c.y << "-" << c.mo << "-" << c.d;
}

TEST(TimeDate, ReportsLogTheirSentenceThenSpeakItThroughTempMp3) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  ConsoleCapture console;
  Step time, date;
  std::string error;
  ASSERT_TRUE(parse_step("tell_time", time, error) && parse_step("tell_date", date, error));
  run_steps(st, {time, date});
  const std::string out = console.text();

  // The words are alternatives, not a bracket class, because std::regex sees a UTF-8 character as
  // several chars.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(out, m,
                       std::regex("((?:上午|下午|晚上)[0-9]{1,2}點[0-9]{2}分)\n([0-9]{4}年["
                                  "0-9]{1,2}月[0-9]{1,2}日，星期(?:一|二|三|四|五|六|日))\n")))
      << out;
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], "say temp.mp3 " + m[1].str());
  EXPECT_EQ(fake.calls[1], "say temp.mp3 " + m[2].str());
}

}  // namespace
