// MERU, the voice-controlled computer: entry point. Without arguments it
// works in its working directory; app/command_line.h lists the flags.
#include <cstdio>

#include "app/command_line.h"
#include "app/home_folder.h"
#include "app/startup.h"
#include "base/log.h"
#include "core/state.h"

int main(int argc, char** argv) {
  log_init();
  const CommandLine args = parse_command_line(argc, argv);
  if (!args.usage_error.empty()) {
    std::fprintf(stderr, "%s\n%s\n", args.usage_error.c_str(), kUsage);
    return 2;
  }
  if (args.version) {
    log_line(version_text());
    return 0;
  }
  if (args.home) {
    if (Status s = enter_home_folder(); !s) {
      log_line(s.message);
      return 1;
    }
  }
  AppState st;
  return run_meru(st);
}
