#include <cstdlib>

#include "base/user_folder.h"

std::optional<std::filesystem::path> user_home_folder() {
  return home_folder_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}
