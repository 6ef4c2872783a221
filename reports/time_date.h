#pragma once
// Time and date announcements in Chinese.
#include <ctime>
#include <string>

// "上午9點07分" for the hour and minute of `t`.
std::string time_sentence(const std::tm& t);
// "2025年3月4日，星期二" for the date of `t`.
std::string date_sentence(const std::tm& t);

// The local clock, read once.
std::tm local_now();
