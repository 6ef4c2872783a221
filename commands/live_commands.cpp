#include "commands/live_commands.h"

#include <atomic>

#include "base/log.h"
#include "commands/file_watch.h"
#include "commands/tables.h"
#include "core/activity.h"
#include "core/state.h"

struct CommandsWatch {
  std::atomic<bool> changed{false};  // set by the watcher, taken by the main loop
  std::shared_ptr<FileWatch> watch;
};

namespace {

// Logs each problem and shows them in the window, where a user who started
// MERU from the menu (no console) sees that the file did not load as written.
void report_problems(const AppState& st, const CommandsLoad& load, const char* parse_failure) {
  std::string first;
  for (std::size_t i = 0; i < load.problems.size(); ++i) {
    // A file that could not be read or parsed has exactly one problem.
    const bool fatal = !load.parsed && i + 1 == load.problems.size();
    const std::string line = fatal ? load.problems[i] + parse_failure : load.problems[i];
    log_line(line);
    if (i == 0) first = line;
  }
  report_file_problems(st, kCommandsFile, load.problems.size(), first);
}

}  // namespace

void load_commands(AppState& st) {
  CommandsLoad load = load_commands_file(kCommandsFile);
  report_problems(st, load, "; using the built-in commands");
  // Without a user file the console stays as it always was.
  if (load.found) log_line(std::string(kCommandsFile) + ": " + table_counts(load.tables));
  st.commands = std::make_shared<const CommandTables>(std::move(load.tables));
}

void watch_commands(AppState& st, std::function<void()> wake) {
  auto w = std::make_shared<CommandsWatch>();
  CommandsWatch* raw = w.get();
  Status s = file_watch_start(
      ".", kCommandsFile,
      [raw, wake = std::move(wake)] {
        raw->changed = true;
        wake();
      },
      w->watch);
  if (!s) {
    log_line("⚠️ " + s.message + "; changes to " + kCommandsFile +
             " take effect after a restart");
    return;
  }
  st.commands_watch = std::move(w);
}

void reload_commands_if_changed(AppState& st) {
  if (!st.commands_watch || !st.commands_watch->changed.exchange(false)) return;
  CommandsLoad load = load_commands_file(kCommandsFile);
  report_problems(st, load, "; the commands in force are kept");
  if (!load.parsed) return;
  log_line(std::string(kCommandsFile) + " reloaded: " + table_counts(load.tables));
  st.commands = std::make_shared<const CommandTables>(std::move(load.tables));
}

void stop_watching_commands(AppState& st) {
  if (st.commands_watch && st.commands_watch->watch) file_watch_stop(*st.commands_watch->watch);
  st.commands_watch.reset();
}
