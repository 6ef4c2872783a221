#include "app/startup.h"

#include "app/key_commands.h"
#include "app/log.h"
#include "app/main_loop.h"
#include "app/media.h"
#include "app/state.h"

namespace {

// Stages 4 to 13: the media layer, window, background, font, first frame
// and chime. The first failure stops start-up with the media layer's text.
Status start_media(AppState& st) {
  Status s;
  if (!(s = media_init(st))) return s;       // 4
  if (!(s = load_chime(st))) return s;       // 5
  if (!(s = open_window(st))) return s;      // 6
  st.clock = FrameClock{};                   // 7
  if (!(s = load_background(st))) return s;  // 8
  if (!(s = open_font(st))) return s;        // 9
  draw_background(st);                       // 10
  menu(st);                                  // 11
  present(st);                               // 12
  chime(st);                                 // 13
  return Status::Ok();
}

void shut_down(AppState& st) {
  if (st.glink != 0 && st.ser) serial_close(*st.ser);
  st.ser.reset();
  desktop_shutdown(st);
  media_shutdown(st);
}

}  // namespace

int run_meru(AppState& st) {
  log_line(st.tro_pro);  // 1
  st.settings = load_settings("meru.toml");
  desktop_init(st);

  if (Status s = start_media(st); !s) {
    log_line(s.message);
    shut_down(st);
    return 1;
  }
  log_line("MERU 聲控電腦 已就緒：請說話、按遙控器或按鍵");  // 14
  main_loop_init(st);
  st.done = false;  // 16
  main_loop(st, run_key_commands);
  shut_down(st);
  return 0;
}
