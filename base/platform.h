#pragma once
// The few facts of the running platform that portable code asks for. Each
// platform has its own implementation (base/posix/, base/windows/).
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// The program's arguments (argv[1] on) in UTF-8. Windows hands argv over in
// the ANSI code page, which cannot hold every file name; there they are read
// from the wide command line.
std::vector<std::string> program_arguments(int argc, char** argv);

// Opens the file at the UTF-8 `path` as std::fopen does (the ANSI code page
// on Windows would mangle a Chinese file name), and the same path as the
// standard library's file system functions want it.
std::FILE* open_file(const std::string& path, const char* mode);
std::filesystem::path file_path(const std::string& path);

// The local calendar time of `t` (thread-safe, unlike std::localtime).
std::tm local_time(std::time_t t);

// The folder that holds data shipped with the program (espeak-ng's
// "espeak-ng-data"), or empty where the libraries find their installed data
// themselves (POSIX). On Windows: the executable's folder.
std::string bundled_data_folder();

// True when standard output is a terminal (a person watching), not a file
// or a pipe: a progress bar may then redraw its line.
bool output_is_terminal();

// A write past the file-size limit (POSIX's `ulimit -f`) fails with EFBIG
// like a full disk instead of ending the process, so a download can clean
// up after itself. Nothing to do where there is no such limit.
void fail_writes_past_file_limit();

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
