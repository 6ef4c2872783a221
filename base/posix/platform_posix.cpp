/*
 * Answers the program's platform questions with thin calls to the C library and POSIX.
 */
#include <signal.h>
#include <unistd.h>

#include "base/log.h"
#include "base/platform.h"

std::vector<std::string> program_arguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, so the range stays empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::filesystem::path file_path(const std::string& path) { return path; }

std::tm local_time(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string bundled_data_folder() { return {}; }

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// With the signal ignored, such a write fails with EFBIG instead of killing the process.
void fail_writes_past_file_limit() { signal(SIGXFSZ, SIG_IGN); }

DesktopDefaults desktop_defaults() { return {{"xdg-open"}, {"systemctl", "suspend"}, "/"}; }

// A POSIX console takes UTF-8 as it is.
void log_init() {}
