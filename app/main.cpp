// MERU, the voice-controlled computer: entry point. With no argument it
// works in its working directory; the flags inspect the commands file.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "app/stop_requests.h"
#include "base/log.h"
#include "commands/check.h"
#include "core/state.h"

namespace {

int usage() {
  std::fputs("usage: meru [--check [FILE] | --print-default-commands]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  log_init();
  const std::string flag = argc > 1 ? argv[1] : "";
  if (argc == 1) {
    end_on_stop_requests();
    AppState st;
    return run_meru(st);
  }
  if (flag == "--check" && argc <= 3)
    return check_commands(argc == 3 ? argv[2] : "commands.toml", argc == 3);
  if (flag == "--print-default-commands" && argc == 2) return print_default_commands();
  return usage();
}
