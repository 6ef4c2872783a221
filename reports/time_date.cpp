/*
 * Words a std::tm as Chinese time and date sentences. Neither reads the clock itself, so sentences
 * made from one local_now value agree.
 */
#include "reports/time_date.h"

#include <cstdio>

#include "base/platform.h"

std::tm local_now() { return local_time(std::time(nullptr)); }

std::string time_sentence(const std::tm& t) {
  const int h = t.tm_hour;
  const char* period = h < 12 ? "上午" : h < 18 ? "下午" : "晚上";
  // Hour 0 becomes 12, 12 stays and 13 becomes 1.
  int twelve = h <= 12 ? h : h - 12;
  if (twelve == 0) twelve = 12;
  char minute[8];
  std::snprintf(minute, sizeof minute, "%02d", t.tm_min);
  return std::string(period) + std::to_string(twelve) + "點" + minute + "分";
}

std::string date_sentence(const std::tm& t) {
  // tm_wday counts from Sunday; the list starts on Monday.
  static const char* const weekdays[] = {"星期一", "星期二", "星期三", "星期四",
                                         "星期五", "星期六", "星期日"};
  // Sunday is 0 in tm_wday: (0 + 6) % 7 = 6, the last entry.
  return std::to_string(t.tm_year + 1900) + "年" + std::to_string(t.tm_mon + 1) + "月" +
         std::to_string(t.tm_mday) + "日，" + weekdays[(t.tm_wday + 6) % 7];
}
