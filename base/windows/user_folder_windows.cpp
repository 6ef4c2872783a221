// %APPDATA%\MERU: roaming with the user's profile, as settings should;
// %LOCALAPPDATA%\MERU: this computer's own, for the large model files.
#include <cstdlib>

#include "base/user_folder.h"

namespace {

std::optional<std::filesystem::path> meru_folder_in(const wchar_t* variable) {
  const wchar_t* value = _wgetenv(variable);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder / L"MERU";
}

}  // namespace

std::optional<std::filesystem::path> user_home_folder() { return meru_folder_in(L"APPDATA"); }

std::vector<std::filesystem::path> user_model_folders() {
  std::vector<std::filesystem::path> out;
  for (const wchar_t* variable : {L"LOCALAPPDATA", L"APPDATA"})
    if (auto folder = meru_folder_in(variable)) out.push_back(*folder);
  return out;
}
