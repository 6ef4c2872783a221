#include "desktop/windows/win_open.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string_view>

#include "base/console_text.h"
#include "base/windows/win_text.h"
#include "desktop/desktop.h"

namespace {

// A line end in the target (from a commands file) must not split the
// console line it goes to.
std::string open_context(const std::string& target) {
  return "open \"" + visible_text(target) + "\"";
}

Status failed(const std::string& target, const std::string& why) {
  return Status::Error(open_context(target) + ": " + why);
}

// The argument quoted by the rules of CommandLineToArgvW: backslashes are
// literal unless they stand before a quote, where they are doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"')
      line.append(slashes * 2 + 1, L'\\');
    else
      line.append(slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

}  // namespace

std::wstring windows_command_line(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const std::wstring& arg : argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, arg);
  }
  return line;
}

Status start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return Status::Error("no program given");
  std::vector<std::wstring> wide;
  for (const std::string& a : argv) wide.push_back(widen(a));
  std::wstring line = windows_command_line(wide);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program gets no console window of its own and is never waited for.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi))
    return os_error("cannot start " + argv[0], GetLastError());
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return Status::Ok();
}

Status open_item(const std::vector<std::string>& open_command, const std::string& target) {
  if (target.empty()) return failed(target, "empty file name");
  const std::wstring wtarget = widen(target);
  if (!is_url(target) && GetFileAttributesW(wtarget.c_str()) == INVALID_FILE_ATTRIBUTES)
    return os_error(open_context(target), GetLastError());
  if (!open_command.empty()) {
    std::vector<std::string> argv = open_command;
    argv.push_back(target);
    if (Status s = start_detached(argv); !s) return failed(target, s.message);
    return Status::Ok();
  }
  // Values above 32 mean success; the rest are old-style error codes, and
  // GetLastError holds the real reason.
  auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wtarget.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) return os_error(open_context(target), GetLastError());
  return Status::Ok();
}
