// The Linux (X11) desktop backend.
#include <chrono>
#include <thread>

#include "app/state.h"
#include "desktop/desktop.h"

Status desktop_init(AppState& st) {
  st.desk = Desktop{};
  st.desk.pause = [](double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  };
  return Status::Ok();
}

void desktop_shutdown(AppState&) {}
