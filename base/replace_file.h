#pragma once
// Writing a small file whole in place of an earlier one, and the owner-only
// folders that private files live in. A reader (another process included)
// sees the old file or the new one, never half of either.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/new_file.h"
#include "base/status.h"

// Writes `bytes` as the file `path`, replacing an earlier file whole: the
// bytes go to a fresh file beside it (never one that already stood there,
// so a planted link is never written through) that is then renamed over
// `path`. A failed write leaves the earlier file as it was and nothing
// beside it. With NewFileAccess::owner_only the new file is the user's
// alone from the moment it is made.
Status write_replacing(const std::string& path, std::string_view bytes,
                       NewFileAccess access = NewFileAccess::usual);

// Makes `folder` and its missing parents, each new one owner-only (0700 on
// POSIX; Windows keeps the user's profile folders private anyway). Folders
// that were already there are left as they are.
Status make_owner_only_folders(const std::filesystem::path& folder);
