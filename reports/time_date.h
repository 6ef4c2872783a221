#pragma once
// Time and date announcements in Chinese.
#include <ctime>
#include <string>

struct AppState;

// "上午9點07分" for the hour and minute of `t`.
std::string time_sentence(const std::tm& t);
// "2025年3月4日，星期二" for the date of `t`.
std::string date_sentence(const std::tm& t);

// Read the local clock once, log the sentence, then speak it.
void say_time(AppState& st);
void say_date(AppState& st);
