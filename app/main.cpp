// MERU, the voice-controlled computer: entry point. With no argument it
// works in its working directory; app/command_line.h lists the flags.
#include <cstdio>

#include "app/audio_list.h"
#include "app/command_line.h"
#include "app/get_model.h"
#include "app/home_folder.h"
#include "app/phones_cli.h"
#include "app/startup.h"
#include "app/stop_requests.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/user_folder.h"
#include "commands/check.h"
#include "core/state.h"
#include "net/tls_threads.h"

int main(int argc, char** argv) {
  log_init();
  tls_threads_init();
  const CommandLine args = parse_command_line(program_arguments(argc, argv));
  if (!args.usage_error.empty()) {
    std::fprintf(stderr, "%s\n%s\n", args.usage_error.c_str(), kUsage);
    return 2;
  }
  if (args.help) {
    const auto home = user_home_folder();
    const auto models = user_model_folders();
    std::fputs(help_text(home ? home->string() : "", models.empty() ? "" : models.front().string())
                   .c_str(),
               stdout);
    return 0;
  }
  if (args.version) {
    log_line(version_text());
    return 0;
  }
  // The entry starts MERU in the user's folder whatever --home says here.
  if (args.autostart) return run_autostart(args.autostart_request);
  // The phones are the user's wherever MERU runs: no --home needed.
  if (args.phones) return run_phones(args.phone_to_forget);
  // Before --check: `meru --home --check` checks the commands file there.
  if (args.home) {
    if (Status s = enter_home_folder(); !s) {
      log_line(s.message);
      return 1;
    }
  }
  if (args.check) {
    const bool given = !args.check_file.empty();
    return check_commands(given ? args.check_file : "commands.toml", given);
  }
  if (args.print_default_commands) return print_default_commands();
  if (args.get_model) return get_model(args.model_size);
  if (args.list_audio) return list_audio();
  // Declared before the state: the watch outlasts its shutdown.
  const StopWatch stop_watch = end_on_stop_requests();
  AppState st;
  return run_meru(st);
}
