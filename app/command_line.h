#pragma once
// The program's arguments. Without any, MERU runs in its working directory;
// the flags below are all there is. Parsing only reads them: what each one
// does is up to the entry point.
#include <string>
#include <vector>

#include "app/autostart.h"

struct CommandLine {
  bool home = false;                    // --home: run in the user's own MERU folder
  bool version = false;                 // --version: print the version and end
  bool check = false;                   // --check [FILE]: check a commands file and end
  std::string check_file;               // FILE of --check; empty: the default name
  bool print_default_commands = false;  // --print-default-commands: print them and end
  bool autostart = false;               // --autostart [on|off]: start at login, or ask; then end
  AutostartRequest autostart_request = AutostartRequest::query;  // on, off, or the question
  bool get_model = false;   // --get-model [SIZE]: download a speech model and end
  std::string model_size;   // SIZE of --get-model; empty: the configured one
  bool list_audio = false;  // --list-audio: print the recording and playback devices and end
  bool phones = false;      // --phones [forget NAME|all]: list the paired phones, or forget; end
  std::string phone_to_forget;  // NAME (or "all") of --phones forget; empty: list them
  bool help = false;            // --help, -h: print the help and end
  std::string usage_error;      // what is wrong with the arguments; empty when fine
};

// Reads the arguments after the program's name (program_arguments, in
// UTF-8). `--check` takes the next argument as its FILE unless that one
// starts with "--"; `--autostart` takes a following "on" or "off",
// `--get-model` the next one (tiny, base or small) unless that one starts
// with "-", `--phones` a following "forget" and the name after it (any
// argument at all; a missing or empty one is a usage error). Anything else
// is a usage error, and so is more than one of the flags that end the
// program at once (--check, --print-default-commands, --version,
// --get-model, --autostart, --list-audio, --phones); --home goes with any
// of them, and --help wins over all but a wrong argument.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The one usage line shown with a usage error.
extern const char kUsage[];

// "meru VERSION", the answer to --version.
std::string version_text();

// The answer to --help: the usage, each flag in one line, and where the
// files are. `home` is the user's MERU folder, `models` where speech models
// are installed ("" when the environment names none).
std::string help_text(const std::string& home, const std::string& models);
