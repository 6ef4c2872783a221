#pragma once
// The user's own MERU folder, where MERU runs when started from the desktop's
// menu (or with --home): there the working directory would be the home
// folder, which lacks the background and the chime. The folder is made on
// first start from the installed demo files; the user's com.txt, meru.toml
// and commands.toml live there.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/user_folder.h"

// Creates `folder` when missing (its new folders owner-only: meru.toml may
// hold an API key) and copies into it every file of `demo` that it lacks,
// folders too; a file the user already has is never overwritten. `copied`
// receives the names of the copied top-level entries, sorted.
Status fill_home_folder(const std::filesystem::path& folder, const std::filesystem::path& demo,
                        std::vector<std::string>& copied);

// Platform part: the folders that may hold the installed demo files, to be
// tried in order (the folder itself: base/user_folder.h).
std::vector<std::filesystem::path> installed_demo_folders();

// Platform part: refuses a folder of someone else's, reached directly or
// through a symbolic link: whoever owns it decides what its meru.toml and
// commands.toml make this user run. A folder not yet made passes. Windows
// keeps every folder.
Status check_own_folder(const std::filesystem::path& folder);

// Fills the user's folder from the first installed demo folder that exists,
// makes it the working directory and says so on the console. An error says
// which folder could not be made or entered.
Status enter_home_folder();
