// The commands file is written by hand and read while MERU runs: whatever
// it holds, merging it gives tables whose every step is checked and runnable,
// never a crash or a hang, and each problem is one line with its position.
// Reader: merge_commands.
// Needs: commands/tables.h
// Seeds: commands/default_commands.toml
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/tables.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CommandTables base = built_in_commands();
  const std::string_view text = fuzz::bytes(data, size);
  const CommandsLoad load = merge_commands(base, text, "commands.toml");
  for (const std::string& p : load.problems) {
    fuzz::check(p.rfind("commands.toml:", 0) == 0, "a problem names the file", p);
    fuzz::check(p.find('\n') == std::string::npos, "a problem is one line", p);
  }
  if (!load.parsed)
    fuzz::check(load.problems.size() == 1, "one line for a file that does not parse");
  for (const KeyRow& r : load.tables.keys) fuzz::check(r.key != SDLK_UNKNOWN, "a key");
  for (const ButtonRow& r : load.tables.buttons) fuzz::check(!r.token.empty(), "a token");
  for (const PhraseRow& r : load.tables.phrases) fuzz::check(!r.phrases.empty(), "a phrase");
  auto steps_ok = [](const std::vector<Step>& steps) {
    for (const Step& s : steps) fuzz::check(s.verb != nullptr, "every step has its verb");
  };
  for (const KeyRow& r : load.tables.keys) steps_ok(r.steps);
  for (const PhraseRow& r : load.tables.phrases) steps_ok(r.steps);
  for (const ButtonRow& r : load.tables.buttons) steps_ok(r.steps);
  // The description the command line prints never fails either.
  volatile size_t sink = describe_tables(load.tables).size();
  (void)sink;
  return 0;
}
