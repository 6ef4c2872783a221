#pragma once
// The open action on POSIX: the configured launcher (xdg-open by default)
// gets the target as its one last argument.
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "desktop/linux/spawn.h"

// The path a file target names here: backslashes become slashes, and a
// relative path that starts with "-" gets "./" so no launcher takes it for
// an option.
std::string file_argument(std::string_view target);

// Checks a file target exists (a drive-letter path never does here), then
// starts `open_command` + target among `children` without waiting for it.
// The error names the target as written.
Status open_with(Children& children, const std::vector<std::string>& open_command,
                 const std::string& target);
