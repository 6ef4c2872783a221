// %APPDATA%\MERU: roaming with the user's profile, as settings should.
#include <cstdlib>

#include "base/user_folder.h"

std::optional<std::filesystem::path> user_home_folder() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (!appdata || !*appdata) return std::nullopt;
  std::filesystem::path folder(appdata);
  if (!folder.is_absolute()) return std::nullopt;
  return folder / L"MERU";
}
