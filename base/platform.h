#pragma once
// The few facts of the running platform that portable code asks for. Each
// platform has its own implementation (base/posix/, base/windows/).
#include <ctime>
#include <string>
#include <vector>

// The local calendar time of `t` (thread-safe, unlike std::localtime).
std::tm local_time(std::time_t t);

// The folder that holds data shipped with the program (espeak-ng's
// "espeak-ng-data"), or empty where the libraries find their installed data
// themselves (POSIX). On Windows: the executable's folder.
std::string bundled_data_folder();

// The built-in values of the [desktop] settings here: POSIX opens through
// xdg-open and sleeps through systemd; on Windows an empty open command
// means the shell's own open action and an empty suspend command the power
// menu's key walk.
struct DesktopDefaults {
  std::vector<std::string> open_command;
  std::vector<std::string> suspend_command;
  std::string drive_c;  // what stands for drive "C:"
};
DesktopDefaults desktop_defaults();
