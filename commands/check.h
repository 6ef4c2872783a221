#pragma once
// The command line's view of the commands file, without a window.
#include <string>

// `meru --check [FILE]`: prints every problem of FILE (default
// "commands.toml"), then the merged tables, one row a line. Returns the
// process status: 1 when there was any problem, else 0.
int check_commands(const std::string& path, bool path_given);

// `meru --print-default-commands`: the built-in commands file as it is.
int print_default_commands();
