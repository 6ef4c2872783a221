#pragma once
// The user's own MERU folder: where `meru --home` works and where the
// speech models are installed (meru --get-model). Linux follows the XDG
// base directory rule; Windows uses %APPDATA%\MERU for the folder and
// %LOCALAPPDATA%\MERU for the models.
#include <filesystem>
#include <optional>
#include <vector>

// The folder after the XDG base directory rule: $XDG_DATA_HOME/meru when that
// is an absolute path (a relative one is to be ignored), else
// $HOME/.local/share/meru. None when neither gives an absolute path.
// Either argument may be null (the variable is not set).
std::optional<std::filesystem::path> home_folder_from(const char* xdg_data_home, const char* home);

// The user's folder from this process's environment (platform part).
std::optional<std::filesystem::path> user_home_folder();

// The folders that hold the user's speech models, the one new models go to
// first: the user's folder on Linux; on Windows %LOCALAPPDATA%\MERU (a
// model of hundreds of MiB does not belong in the roaming profile), then
// %APPDATA%\MERU, where earlier versions put them. Empty when the
// environment names none.
std::vector<std::filesystem::path> user_model_folders();
