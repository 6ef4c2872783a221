// Who could have written a small file on Windows: files there have no
// owners in the POSIX sense, so FileRules::owned keeps every file.
#include "base/small_file.h"

std::string foreign_reason(std::FILE*, const std::string&) { return {}; }

std::string folder_foreign_reason(const std::string&) { return {}; }
