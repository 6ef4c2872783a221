#include "app/autostart.h"

#include <system_error>

#include "base/log.h"

namespace fs = std::filesystem;

namespace {

// In UTF-8 on every platform (a Windows user name may be Chinese).
std::string path_text(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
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
  switch (request) {
    case AutostartRequest::on: {
      std::string note;
      if (Status s = autostart_write(place, note); !s) {
        log_line("autostart: " + s.message);
        return 1;
      }
      log_line("autostart on: MERU starts at login (" + where + ")");
      if (!note.empty()) log_line(note);
      return 0;
    }
    case AutostartRequest::off:
      if (!fs::remove(place, ec) && ec) {
        log_line("autostart: cannot remove " + where + ": " + ec.message());
        return 1;
      }
      log_line("autostart off: MERU does not start at login");
      return 0;
    case AutostartRequest::query:
      break;
  }
  const bool on = fs::exists(place, ec);
  if (ec) {
    log_line("autostart: cannot look at " + where + ": " + ec.message());
    return 1;
  }
  log_line(on ? "autostart is on (" + where + ")" : "autostart is off");
  return 0;
}
