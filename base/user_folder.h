#pragma once
// The user's own MERU folder: where `meru --home` works and where the
// speech models are installed (tools/get-model.sh). Linux follows the XDG
// base directory rule; Windows uses %APPDATA%\MERU.
#include <filesystem>
#include <optional>

// The folder after the XDG base directory rule: $XDG_DATA_HOME/meru when that
// is an absolute path (a relative one is to be ignored), else
// $HOME/.local/share/meru. None when neither gives an absolute path.
// Either argument may be null (the variable is not set).
std::optional<std::filesystem::path> home_folder_from(const char* xdg_data_home, const char* home);

// The user's folder from this process's environment (platform part).
std::optional<std::filesystem::path> user_home_folder();
