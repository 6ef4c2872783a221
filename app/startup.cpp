#include "app/startup.h"

#include "app/key_commands.h"
#include "app/main_loop.h"
#include "app/media.h"
#include "app/status_area.h"
#include "base/log.h"
#include "core/state.h"
#include "remote/link.h"
#include "reports/disk_report.h"
#include "speech/capture.h"
#include "speech/speaker.h"

namespace {

// Stages 4 to 13: the media layer, window, background, font, first frame
// and chime. The first failure stops start-up with the media layer's text.
Status start_media(AppState& st) {
  Status s;
  if (!(s = media_init(st))) return s;       // 4
  if (!(s = load_chime(st))) return s;       // 5
  install_speaker(st);                       // speech plays on the mixer just opened
  if (!(s = open_window(st))) return s;      // 6
  st.clock = FrameClock{};                   // 7
  if (!(s = load_background(st))) return s;  // 8
  if (!(s = open_font(st))) return s;        // 9
  draw_background(st);                       // 10
  menu(st);                                  // 11
  // What the system is doing, below the menu; without a font for it the
  // window works as before.
  if (Status area = status_area_open(st); !area) log_line("⚠️ " + area.message);
  present(st);  // 12
  chime(st);    // 13
  return Status::Ok();
}

void shut_down(AppState& st) {
  link_close(st);  // the watcher stops before the port closes
  desktop_shutdown(st);
  status_area_close(st);  // its fonts close before the font library
  media_shutdown(st);
}

}  // namespace

int run_meru(AppState& st) {
  log_line(kBanner);  // 1
  st.settings = load_settings("meru.toml");
  desktop_init(st);
  voice_init(st);
  status_area_install(st);  // from here on, what happens is shown once the window opens
  // A drive that cannot be queried gives its one line instead; start-up goes on.
  log_line(disk_report(st));  // 2
  link_setup(st);             // 3

  if (Status s = start_media(st); !s) {
    log_line(s.message);
    shut_down(st);
    return 1;
  }
  log_line("MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵");  // 14
  send_probe(st);                                            // 15: only with the link up
  main_loop_init(st);
  link_watch_begin(st);
  st.done = false;  // 16
  main_loop(st, run_key_commands);
  shut_down(st);
  return 0;
}
