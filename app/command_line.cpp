#include "app/command_line.h"

#ifndef MERU_VERSION
#error "MERU_VERSION is set by the build (project VERSION in CMakeLists.txt)"
#endif

const char kUsage[] =
    "usage: meru [--home] [--check [FILE]] [--print-default-commands] [--autostart [on|off]] "
    "[--version] [--get-model [tiny|base|small]] [--list-audio] [--help]";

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
    } else if (arg == "--get-model") {
      cl.get_model = true;
      const bool has_size = i + 1 < args.size() && !args[i + 1].starts_with("-");
      if (!has_size) continue;
      cl.model_size = args[++i];
      if (cl.model_size != "tiny" && cl.model_size != "base" && cl.model_size != "small") {
        cl.usage_error =
            "meru: --get-model takes tiny, base or small, not \"" + cl.model_size + "\"";
        break;
      }
    } else {
      // The first wrong argument is the one worth naming; later ones may be
      // consequences of it (a FILE given to a flag that takes none).
      cl.usage_error = "meru: unknown argument \"" + arg + "\"";
      break;
    }
  }
  if (!cl.usage_error.empty() || cl.help) return cl;
  const int ending = cl.check + cl.print_default_commands + cl.version + cl.get_model;
  if (ending > 1) {
    cl.usage_error = cl.get_model ? "meru: give only one of --check, --print-default-commands, "
                                    "--version and --get-model"
                                  : "meru: give only one of --check, --print-default-commands "
                                    "and --version";
  } else if (cl.autostart && ending > 0) {
    cl.usage_error = "meru: --autostart goes with no other flag but --home";
  } else if (cl.list_audio && (ending > 0 || cl.autostart)) {
    cl.usage_error = "meru: --list-audio goes with no other flag but --home";
  }
  return cl;
}

std::string help_text(const std::string& home, const std::string& models) {
  const std::string unknown = "(the environment names no folder)";
  std::string out = std::string(kUsage) + "\n\n" +
                    "MERU 聲控電腦: a voice-controlled desktop assistant. Without a flag it runs\n"
                    "in the current folder, which must hold bg1.JPG and py.wav.\n\n";
  out +=
      "  --home                        work in your own MERU folder: " +
      (home.empty() ? unknown : home) +
      "\n"
      "  --check [FILE]                check a commands file (default commands.toml) and end\n"
      "  --print-default-commands      print the built-in commands file and end\n"
      "  --autostart [on|off]          start MERU at login (--home), or not; alone: say which\n"
      "  --get-model [tiny|base|small] download a speech model for recognition on this computer\n"
      "                                (default: the size recognition.model_file names, else "
      "base)\n"
      "  --list-audio                  list the recording and playback devices (the names\n"
      "                                audio.microphone and audio.speaker take) and end\n"
      "  --version                     print the version and end\n"
      "  -h, --help                    print this help and end\n\n";
  out +=
      "Files, in the working folder: com.txt (the receiver's port on its first line),\n"
      "meru.toml (settings), commands.toml (your own commands).\n"
      "Speech models: the working folder, then " +
      (models.empty() ? unknown : models) +
      ".\n\n"
      "Exit status: 0 after a normal end, 1 when start-up or the task fails, 2 for wrong "
      "arguments.\n";
  return out;
}
