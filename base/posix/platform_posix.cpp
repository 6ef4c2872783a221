#include "base/log.h"
#include "base/platform.h"

std::tm local_time(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string bundled_data_folder() { return {}; }

DesktopDefaults desktop_defaults() { return {{"xdg-open"}, {"systemctl", "suspend"}, "/"}; }

// A POSIX console takes UTF-8 as it is.
void log_init() {}
