/*
 * Takes the user's folder from the environment and offers it as the one model folder, if there is
 * one.
 */
#include <cstdlib>

#include "base/user_folder.h"

std::optional<std::filesystem::path> user_home_folder() {
  return home_folder_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::vector<std::filesystem::path> user_model_folders() {
  std::vector<std::filesystem::path> out;
  if (auto folder = user_home_folder()) out.push_back(*folder);
  return out;
}
