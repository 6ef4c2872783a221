#include "commands/check.h"

#include <cstdio>

#include "base/chinese_text.h"
#include "base/log.h"
#include "commands/tables.h"

int check_commands(const std::string& path, bool path_given) {
  CommandsLoad load = load_commands_file(path);
  // Asked for by name, a missing file is a mistake; the default file is optional.
  if (!load.found && path_given) load.problems.push_back(path + ": no such file");
  for (const std::string& p : load.problems) log_line(p);
  std::string text = describe_tables(load.tables);
  std::fwrite(text.data(), 1, text.size(), stdout);
  log_line(check_summary_text(table_counts(load.tables), load.problems.size()));
  return load.problems.empty() ? 0 : 1;
}

int print_default_commands() {
  const std::string_view text = default_commands_text();
  // A string_view need not end in a NUL, so the length is passed explicitly.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 0;
}
