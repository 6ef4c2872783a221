// The XDG autostart entry: $XDG_CONFIG_HOME/autostart/meru.desktop, read by
// every desktop that follows the freedesktop.org autostart rule.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string_view>
#include <system_error>

#include "app/autostart.h"
#include "base/new_file.h"
#include "base/os_error.h"

namespace fs = std::filesystem;

Status autostart_place(fs::path& out) {
  // A relative XDG_CONFIG_HOME is to be ignored, as the XDG rule says.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config && config[0] == '/')
    out = fs::path(config);
  else if (home && home[0] == '/')
    out = fs::path(home) / ".config";
  else
    return Status::Error("neither XDG_CONFIG_HOME nor HOME names an absolute folder");
  out = out / "autostart" / "meru.desktop";
  return Status::Ok();
}

namespace {

// The program path as the Exec key takes it: quoted where it holds a
// character the key reserves, then escaped as every string value is.
std::string exec_argument(const std::string& program) {
  const bool plain = program.find_first_of(" \t\"'\\><~|&;$*?#()`") == std::string::npos;
  std::string quoted = plain ? "" : "\"";
  for (char c : program) {
    if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c == '%' ? "%%" : std::string(1, c);
  }
  if (!plain) quoted += '"';
  std::string value;
  for (char c : quoted) value += c == '\\' ? "\\\\" : std::string(1, c);
  return value;
}

// What the entry starts: "meru" when the session's PATH finds this very
// binary by that name (an installed MERU), else this binary's absolute
// path, since a build that is not installed is found by no PATH.
std::string program_to_start() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "meru";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path dir = dirs.substr(start, end - start);
    if (dir.is_absolute() && fs::equivalent(dir / "meru", self, ec) && !ec) return "meru";
    start = end + 1;
  }
  return self.string();
}

// The program of a quoted Exec argument as exec_argument wrote it: the
// string value's escapes undone, then the quotes and their escapes.
std::string exec_program(std::string_view quoted) {
  std::string value;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value += quoted[i];
  }
  std::string program;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    program += value[i];
  }
  std::string out;
  for (std::size_t i = 0; i < program.size(); ++i) {
    out += program[i];
    if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

std::string autostart_foreign_entry(const std::string& bytes) {
  // MERU's Exec line starts meru (by name, or by an absolute path to a
  // program of that name) with --home and nothing else.
  // A quoted path is one that autostart_write quoted (exec_argument).
  const auto meru_exec = [](std::string_view exec) {
    if (!exec.ends_with(" --home")) return false;
    exec.remove_suffix(7);
    if (exec.size() > 2 && exec.front() == '"' && exec.back() == '"') {
      const std::string program = exec_program(exec);
      return program.starts_with("/") && program.ends_with("/meru") &&
             exec_argument(program) == exec;
    }
    return exec == "meru" || (exec.starts_with("/") && exec.ends_with("/meru") &&
                              exec.find_first_of(" \t;|&$`'\"") == std::string_view::npos);
  };
  bool exec_seen = false;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == "Hidden=true") return "hidden (Hidden=true)";
    if (line.starts_with("Exec=")) {
      if (exec_seen || !meru_exec(line.substr(5))) return "it starts something else";
      exec_seen = true;
    }
  }
  return exec_seen ? "" : "it starts nothing";
}

Status autostart_write(const fs::path& place, std::string& note) {
  const std::string program = program_to_start();
  if (program.find('\n') != std::string::npos)
    return Status::Error("this meru's path holds a line break, which an entry cannot start");
  if (program != "meru")
    note = "autostart: this meru is not installed (no PATH finds it); the entry starts " + program;
  std::error_code ec;
  fs::create_directories(place.parent_path(), ec);
  if (ec) return Status::Error("cannot make " + place.parent_path().string() + ": " + ec.message());
  // Through a new file of a fresh name, renamed into place: a session that
  // logs in meanwhile reads the old entry or the new one, never half of one.
  const std::string part =
      place.string() + ".part-" + std::to_string(std::random_device{}() & 0xffffff);
  std::FILE* f = create_new_file(part);
  if (!f) return os_error("cannot write " + part, errno);
  const std::string text = autostart_desktop_entry(exec_argument(program));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int err = errno;
  if (std::fclose(f) != 0 || !written) {
    const int failed = written ? errno : err;
    unlink(part.c_str());
    return os_error("cannot write " + part, failed);
  }
  if (std::rename(part.c_str(), place.c_str()) != 0) {
    const int rename_err = errno;
    unlink(part.c_str());
    return os_error("cannot write " + place.string(), rename_err);
  }
  return Status::Ok();
}
