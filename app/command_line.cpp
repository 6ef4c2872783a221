#include "app/command_line.h"

#ifndef MERU_VERSION
#error "MERU_VERSION is set by the build (project VERSION in CMakeLists.txt)"
#endif

const char kUsage[] =
    "usage: meru [--home] [--check [FILE]] [--print-default-commands] [--autostart [on|off]] "
    "[--version]";

std::string version_text() { return std::string("meru ") + MERU_VERSION; }

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--home") {
      cl.home = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--print-default-commands") {
      cl.print_default_commands = true;
    } else if (arg == "--check") {
      cl.check = true;
      const bool has_file = i + 1 < args.size() && !args[i + 1].starts_with("--");
      if (has_file) cl.check_file = args[++i];
    } else if (arg == "--autostart") {
      cl.autostart = true;
      if (i + 1 < args.size() && (args[i + 1] == "on" || args[i + 1] == "off"))
        cl.autostart_request = args[++i] == "on" ? AutostartRequest::on : AutostartRequest::off;
    } else {
      // The first wrong argument is the one worth naming; later ones may be
      // consequences of it (a FILE given to a flag that takes none).
      cl.usage_error = "meru: unknown argument \"" + arg + "\"";
      break;
    }
  }
  const int ending = cl.check + cl.print_default_commands + cl.version;
  if (cl.usage_error.empty() && ending > 1) {
    cl.usage_error = "meru: give only one of --check, --print-default-commands and --version";
  } else if (cl.usage_error.empty() && cl.autostart && ending > 0) {
    cl.usage_error = "meru: --autostart goes with no other flag but --home";
  }
  return cl;
}
