#include "desktop/linux/open_target.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "base/console_text.h"
#include "base/os_error.h"
#include "desktop/desktop.h"
#include "desktop/linux/spawn.h"

namespace {

bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// "D:\..." or "D:..." : a path on a drive letter, which POSIX systems lack.
bool has_drive_letter(std::string_view t) { return t.size() >= 2 && is_alpha(t[0]) && t[1] == ':'; }

// A line end in the target (from a commands file) must not split the
// console line it goes to.
std::string open_context(const std::string& target) {
  return "open \"" + visible_text(target) + "\"";
}

Status failed(const std::string& target, const std::string& why) {
  return Status::Error(open_context(target) + ": " + why);
}

}  // namespace

std::string file_argument(std::string_view target) {
  std::string path(target);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path[0] == '-') path = "./" + path;
  return path;
}

Status open_with(Children& children, const std::vector<std::string>& open_command,
                 const std::string& target) {
  if (open_command.empty() || open_command[0].empty())
    return failed(target, "no launcher configured (desktop.open_command)");
  std::string argument = target;
  if (!is_url(target)) {
    if (has_drive_letter(target))
      return failed(target, "no such file (there are no drive letters here)");
    argument = file_argument(target);
    if (argument.empty()) return failed(target, "empty file name");
    struct stat info;
    if (stat(argument.c_str(), &info) != 0) return os_error(open_context(target), errno);
  }
  std::vector<std::string> argv = open_command;
  argv.push_back(argument);
  if (Status s = children.start(argv, open_context(target)); !s)
    return Status::Error(s.kind, open_context(target) + ": " + s.message);
  return Status::Ok();
}
