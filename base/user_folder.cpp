/*
 * Builds the data folder path from two values the caller supplies and reads no environment itself;
 * an empty value counts as unset, just like null.
 */
#include "base/user_folder.h"

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_or_none(const char* value) {
  if (!value || !*value) return std::nullopt;
  fs::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::optional<fs::path> home_folder_from(const char* xdg_data_home, const char* home) {
  if (auto data = absolute_or_none(xdg_data_home)) return *data / "meru";
  if (auto h = absolute_or_none(home)) return *h / ".local" / "share" / "meru";
  return std::nullopt;
}
