#include "app/autostart.h"

#include <system_error>

#include "base/chinese_text.h"
#include "base/console_text.h"
#include "base/log.h"
#include "base/small_file.h"

namespace fs = std::filesystem;

namespace {

// In UTF-8 on every platform (a Windows user name may be Chinese).
std::string path_text(const fs::path& p) {
  // A char8_t string does not convert to std::string, so its bytes are copied over one by one.
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// An entry is a few hundred bytes; a file far longer is none of MERU's.
constexpr std::size_t kMaxEntryBytes = 65536;

// Why what stands at `place` is not MERU's entry: empty when it is, or when
// nothing stands there (`missing`).
std::string not_ours(const fs::path& place, bool& missing) {
  const SmallFile f = read_small_file(path_text(place), kMaxEntryBytes,
                                      FileRules{.follow_link = false, .owned = true});
  missing = f.missing;
  if (f.missing) return {};
  if (!f.status) return f.status.message;
  const std::string why = autostart_foreign_entry(f.bytes);
  return why.empty() ? why : path_text(place) + ": " + why;
}

}  // namespace

std::string autostart_desktop_entry(const std::string& exec) {
  // The menu entry's names, so the desktop's list of start-up programs
  // shows MERU as its menu does.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=MERU\n"
         "Name[zh_TW]=MERU 聲控電腦\n"
         "Comment=Start the voice-controlled computer at login\n"
         "Comment[zh_TW]=登入時啟動聲控電腦\n"
         "Exec=" +
         exec +
         " --home\n"
         "Icon=meru\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

int run_autostart(AutostartRequest request) {
  fs::path place;
  if (Status s = autostart_place(place); !s) {
    log_line("autostart: " + s.message);
    return 1;
  }
  const std::string where = path_text(place);
  std::error_code ec;
  bool missing = false;
  const std::string foreign = not_ours(place, missing);
  switch (request) {
    case AutostartRequest::on: {
      // A folder another user may change could swap the entry for theirs.
      if (fs::is_directory(place.parent_path(), ec))
        if (const std::string why = folder_foreign_reason(path_text(place.parent_path()));
            !why.empty()) {
          log_line(chinese_problem("autostart: " + where + ": " + why + "; nothing is written"));
          return 1;
        }
      std::string note;
      if (Status s = autostart_write(place, note); !s) {
        log_line("autostart: " + s.message);
        return 1;
      }
      log_line("autostart on: MERU starts at login (" + where + ")");
      if (!note.empty()) log_line(chinese_problem(note));
      return 0;
    }
    case AutostartRequest::off:
      if (!foreign.empty()) {
        log_line(chinese_problem("autostart: " + shown(foreign) +
                                 "; it is not MERU's entry and is left alone"));
        return 1;
      }
      if (!fs::remove(place, ec) && ec) {
        log_line("autostart: cannot remove " + where + ": " + ec.message());
        return 1;
      }
      log_line("autostart off: MERU does not start at login");
      return 0;
    case AutostartRequest::query:
      break;
  }
  if (!foreign.empty()) {
    log_line(chinese_problem("autostart is off (" + shown(foreign) + ", not MERU's entry)"));
    return 0;
  }
  log_line(!missing ? "autostart is on (" + where + ")" : "autostart is off");
  return 0;
}
