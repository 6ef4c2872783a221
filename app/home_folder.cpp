#include "app/home_folder.h"

#include <algorithm>
#include <system_error>

#include "base/chinese_text.h"
#include "base/log.h"
#include "base/replace_file.h"

namespace fs = std::filesystem;

Status fill_home_folder(const fs::path& folder, const fs::path& demo,
                        std::vector<std::string>& copied) {
  copied.clear();
  if (Status s = make_owner_only_folders(folder); !s) return s;
  std::error_code ec;
  fs::directory_iterator it(demo, ec);
  if (ec)
    return Status::Error("cannot read the demo folder " + demo.string() + ": " + ec.message());
  for (const fs::directory_entry& entry : it) {
    const fs::path target = folder / entry.path().filename();
    // symlink_status: a dangling link the user left there is theirs too.
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::copy(entry.path(), target, fs::copy_options::recursive, ec);
    if (ec) {
      return Status::Error("cannot copy " + entry.path().string() + " to " + folder.string() +
                           ": " + ec.message());
    }
    copied.push_back(entry.path().filename().string());
  }
  std::sort(copied.begin(), copied.end());
  return Status::Ok();
}

Status enter_home_folder() {
  const std::optional<fs::path> folder = user_home_folder();
  if (!folder) {
    return Status::Error(
        "meru --home: the environment gives no folder for the user's data "
        "(XDG_DATA_HOME or HOME on Linux, APPDATA on Windows)");
  }
  if (Status s = check_own_folder(*folder); !s) return s;
  std::error_code ec;
  const std::vector<fs::path> candidates = installed_demo_folders();
  auto demo = std::find_if(candidates.begin(), candidates.end(),
                           [&](const fs::path& p) { return fs::is_directory(p, ec); });
  if (demo == candidates.end()) {
    // Start-up goes on: a folder the user filled by hand still works, and
    // otherwise the missing picture or chime stops it with its own reason.
    std::string tried;
    for (const fs::path& p : candidates) tried += (tried.empty() ? "" : ", ") + p.string();
    log_line("no demo files found (looked in " + tried + ")");
    if (Status s = make_owner_only_folders(*folder); !s) return s;
  } else {
    std::vector<std::string> copied;
    if (Status s = fill_home_folder(*folder, *demo, copied); !s) return s;
    if (!copied.empty()) {
      std::string names;
      for (const std::string& n : copied) names += (names.empty() ? "" : ", ") + n;
      log_line(chinese_problem("copied the demo files " + names + " from " + demo->string()));
    }
  }
  fs::current_path(*folder, ec);
  if (ec) return Status::Error("cannot enter the folder " + folder->string() + ": " + ec.message());
  log_line(chinese_problem("working folder: " + folder->string()));
  return Status::Ok();
}
