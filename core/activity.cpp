/*
 * Wraps events as Activity values and passes them synchronously to the callback held in AppState.
 * The command and file reports go through report_activity, so the check for an absent renderer
 * sits in one place. File problems are first rebuilt from a console line into one Chinese
 * sentence.
 */
#include "core/activity.h"

#include <cctype>

#include "base/chinese_text.h"
#include "core/state.h"

void report_activity(const AppState& st, const Activity& a) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (st.on_activity) st.on_activity(a);
}

void report_command(const AppState& st, const std::string& trigger) {
  report_activity(st, {Activity::Kind::CommandStarted, trigger});
}

void report_command_error(const AppState& st, const std::string& line) {
  report_activity(st, {Activity::Kind::CommandFailed, line});
}

std::string file_problems_text(const std::string& file, std::size_t count,
                               const std::string& first_line) {
  if (count == 0) return {};
  std::string text = file + "：" + std::to_string(count) + " 個問題";
  std::string_view rest = first_line;
  if (rest.starts_with(file + ":")) rest.remove_prefix(file.size() + 1);
  // "LINE:COL: message" names its line; a problem of the whole file
  // ("Permission denied") has none.
  std::size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  const std::size_t colon = rest.find(": ");
  if (digits > 0 && digits < rest.size() && rest[digits] == ':' &&
      colon != std::string_view::npos) {
    text += "，第 " + std::string(rest.substr(0, digits)) + " 行";
    rest.remove_prefix(colon + 2);
  } else if (rest.starts_with(" ")) {
    rest.remove_prefix(1);
  }
  return text + "：" + chinese_problem(rest);
}

void report_file_problems(const AppState& st, const std::string& file, std::size_t count,
                          const std::string& first_line) {
  Activity a{Activity::Kind::FileProblems, file_problems_text(file, count, first_line)};
  // The constructor sets only kind and text, so source is filled in here.
  a.source = file;
  report_activity(st, a);
}
