#include "commands/live_commands.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "base/chinese_text.h"
#include "base/log.h"
#include "commands/file_watch.h"
#include "commands/tables.h"
#include "core/activity.h"
#include "core/state.h"

// Reloads less than this apart (a script's storm of saves, an editor's
// write-then-rename) are one burst: its reloads log their lines only when
// they differ from the last. Two saves by hand are further apart.
constexpr std::chrono::milliseconds kBurstGap{250};

struct CommandsWatch {
  std::atomic<bool> changed{false};  // set by the watcher, taken by the main loop
  std::unique_ptr<FileWatch> watch;  // after `changed`, which its thread sets: stopped first
  // Main thread only: the console lines of the last reload and when it ran.
  std::vector<std::string> last_lines;
  std::chrono::steady_clock::time_point last_reload{};
};

namespace {

// The console line of each problem of a load.
std::vector<std::string> problem_lines(const CommandsLoad& load, const char* parse_failure) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < load.problems.size(); ++i) {
    // A file that could not be read or parsed has exactly one problem.
    const bool fatal = !load.parsed && i + 1 == load.problems.size();
    lines.push_back(fatal ? load.problems[i] + parse_failure : load.problems[i]);
  }
  return lines;
}

// Shows the problems in the window too, where a user who started MERU from
// the menu (no console) sees that the file did not load as written.
void show_problems(const AppState& st, const CommandsLoad& load,
                   const std::vector<std::string>& lines) {
  report_file_problems(st, kCommandsFile, load.problems.size(),
                       lines.empty() ? std::string() : lines.front());
}

}  // namespace

void load_commands(AppState& st) {
  CommandsLoad load = load_commands_file(kCommandsFile);
  const std::vector<std::string> lines = problem_lines(load, "; using the built-in commands");
  for (const std::string& line : lines) log_line(line);
  show_problems(st, load, lines);
  // Without a user file the console stays as it always was.
  if (load.found) log_line(std::string(kCommandsFile) + "：" + table_counts(load.tables));
  st.commands = std::make_shared<const CommandTables>(std::move(load.tables));
}

void watch_commands(AppState& st, std::function<void()> wake) {
  auto w = std::make_shared<CommandsWatch>();
  CommandsWatch* raw = w.get();
  Status s = FileWatch::start(
      ".", kCommandsFile,
      [raw, wake = std::move(wake)] {
        raw->changed = true;
        wake();
      },
      w->watch);
  if (!s) {
    log_line("⚠️ " + chinese_problem(s.message + "; changes to " + kCommandsFile +
                                         " take effect after a restart"));
    return;
  }
  st.commands_watch = std::move(w);
}

void reload_commands_if_changed(AppState& st) {
  if (!st.commands_watch || !st.commands_watch->changed.exchange(false)) return;
  CommandsWatch& w = *st.commands_watch;
  CommandsLoad load = load_commands_file(kCommandsFile);
  std::vector<std::string> lines = problem_lines(load, "; the commands in force are kept");
  show_problems(st, load, lines);
  if (load.parsed)
    lines.push_back(std::string(kCommandsFile) + " 已重新載入：" + table_counts(load.tables));
  const auto now = std::chrono::steady_clock::now();
  const bool same_burst = now - w.last_reload < kBurstGap && lines == w.last_lines;
  if (!same_burst)
    for (const std::string& line : lines) log_line(line);
  w.last_reload = now;
  w.last_lines = std::move(lines);
  if (load.parsed) st.commands = std::make_shared<const CommandTables>(std::move(load.tables));
}

void stop_watching_commands(AppState& st) { st.commands_watch.reset(); }
