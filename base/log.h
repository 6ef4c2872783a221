#pragma once
// The console log: one message per call, in UTF-8 with its line feed, handed
// at once to the log's sink, so a person (or a test) watching the console
// sees each step as it happens. No levels, prefixes or stamps.
#include <functional>
#include <string_view>

void log_line(std::string_view message);

// Where finished log text goes. A sink gets one message at a time, already
// made safe for a terminal and ending in its line feed (a message may hold
// several lines), and returns once it has taken it. Calls never overlap:
// messages logged by several threads reach the sink one after the other,
// each whole. A sink must not log itself.
using LogSink = std::function<void(std::string_view text)>;

// Installs `sink` and returns the one it replaces, so a new sink can pass
// each message on to the old one (a log file beside the console). An empty
// sink puts the standard output back. Once this returns, no message reaches
// the replaced sink any more except through the new one.
LogSink set_log_sink(LogSink sink);

// The default sink: writes the text to standard output in one write and
// flushes it.
void write_to_standard_output(std::string_view text);

// Switches the console to UTF-8 where that is not the default (Windows).
void log_init();
