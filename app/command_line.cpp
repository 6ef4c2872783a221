#include "app/command_line.h"

#include "base/chinese_text.h"

#ifndef MERU_VERSION
#error "MERU_VERSION is set by the build (project VERSION in CMakeLists.txt)"
#endif

const char kUsage[] =
    "usage: meru [--home] [--check [FILE]] [--print-default-commands] [--autostart [on|off]] "
    "[--version] [--get-model [tiny|base|small]] [--list-audio] [--phones [forget NAME|all]] "
    "[--help]";

std::string version_text() { return std::string("meru ") + MERU_VERSION; }

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--home") {
      cl.home = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--list-audio") {
      cl.list_audio = true;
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
    } else if (arg == "--phones") {
      cl.phones = true;
      if (i + 1 < args.size() && args[i + 1] == "forget") {
        ++i;
        if (i + 1 >= args.size() || args[i + 1].empty()) {
          cl.usage_error = "meru：--phones forget 要接手機的名稱或 all";
          break;
        }
        cl.phone_to_forget = args[++i];
      }
    } else if (arg == "--get-model") {
      cl.get_model = true;
      const bool has_size = i + 1 < args.size() && !args[i + 1].starts_with("-");
      if (!has_size) continue;
      cl.model_size = args[++i];
      if (cl.model_size != "tiny" && cl.model_size != "base" && cl.model_size != "small") {
        cl.usage_error =
            "meru：--get-model 只接 tiny、base 或 small，不接「" + cl.model_size + "」";
        break;
      }
    } else {
      // The first wrong argument is the one worth naming; later ones may be
      // consequences of it (a FILE given to a flag that takes none).
      cl.usage_error = "meru：不認得的參數「" + arg + "」";
      break;
    }
  }
  if (!cl.usage_error.empty() || cl.help) return cl;
  const int ending = cl.check + cl.print_default_commands + cl.version + cl.get_model;
  if (ending > 1) {
    cl.usage_error = cl.get_model
                         ? "meru：--check、--print-default-commands、--version 和 "
                           "--get-model 只能給一個"
                         : "meru：--check、--print-default-commands 和 --version 只能給一個";
  } else if (cl.autostart && ending > 0) {
    cl.usage_error = "meru：--autostart 只能和 --home 一起用";
  } else if (cl.list_audio && (ending > 0 || cl.autostart)) {
    cl.usage_error = "meru：--list-audio 只能和 --home 一起用";
  } else if (cl.phones && (ending > 0 || cl.autostart || cl.list_audio)) {
    cl.usage_error = "meru：--phones 只能和 --home 一起用";
  }
  return cl;
}

std::string help_text(const std::string& home, const std::string& models) {
  return std::string(kUsage) + "\n\n" + help_body_text(home, models);
}
