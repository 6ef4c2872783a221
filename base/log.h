#pragma once
// The console log: one message per call, written to standard output in UTF-8
// with its line feed and flushed at once, so a person (or a test) watching
// the console sees each step as it happens. No levels, prefixes or stamps.
#include <string_view>

void log_line(std::string_view message);

// Switches the console to UTF-8 where that is not the default (Windows).
void log_init();
