#include "core/activity.h"

#include "core/state.h"

void report_activity(const AppState& st, const Activity& a) {
  if (st.on_activity) st.on_activity(a);
}

void report_command(const AppState& st, const std::string& trigger) {
  report_activity(st, {Activity::Kind::CommandStarted, trigger});
}

void report_command_error(const AppState& st, const std::string& line) {
  report_activity(st, {Activity::Kind::CommandFailed, line});
}
