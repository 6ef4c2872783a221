#pragma once
// Opening items and starting programs on Windows.
#include <string>
#include <vector>

#include "base/status.h"

// One command line from argv, quoted so that CommandLineToArgvW (and every
// program built with the usual C runtime) gets each argument back exactly.
std::wstring windows_command_line(const std::vector<std::wstring>& argv);

// Starts argv (argv[0] looked up as CreateProcessW does) without a shell and
// without waiting for it.
Status start_detached(const std::vector<std::string>& argv);

// Opens `target` (a path as written, relative to the working directory, or
// a URL). With an empty `open_command` the shell's open action
// (ShellExecuteW) opens it with its association; otherwise open_command +
// target is started. A missing file target fails before anything starts.
Status open_item(const std::vector<std::string>& open_command, const std::string& target);
