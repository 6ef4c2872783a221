#include "app/stop_requests.h"

#include <SDL.h>

#include "base/stop_request.h"

namespace {

// Leaves room, within the half second a stop may take, for the console to
// be flushed and the process to end.
constexpr double kGraceSeconds = 0.4;

}  // namespace

StopWatch end_on_stop_requests() {
  stop_requests_install();
  return StopWatch(
      [] {
        // The main loop ends on it as on a closed window; before the media
        // layer is up this does nothing and the grace period ends the process.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      },
      kGraceSeconds);
}
