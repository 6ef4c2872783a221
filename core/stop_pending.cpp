#include "core/stop_pending.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "base/stop_request.h"
#include "core/state.h"
#include "desktop/desktop.h"

namespace {

// How often a pause looks at the window's queue: a stop request wakes it at
// once, the window's events only when it looks.
constexpr double kLookSeconds = 0.1;

}  // namespace

bool is_stop_event(const SDL_Event& e) {
  if (e.type == SDL_QUIT) return true;
  if (e.type == SDL_WINDOWEVENT) return e.window.event == SDL_WINDOWEVENT_CLOSE;
  return e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
}

bool stop_pending(const AppState&) {
  if (stop_requested()) return true;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  SDL_PumpEvents();
  SDL_Event events[64];
  for (Uint32 type : {Uint32{SDL_QUIT}, Uint32{SDL_WINDOWEVENT}, Uint32{SDL_KEYDOWN}}) {
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, type, type);
    for (int i = 0; i < n; ++i)
      if (is_stop_event(events[i])) return true;
  }
  return false;
}

void pause_unless_stopped(AppState& st, double seconds) {
  // Without a window there are no window events to look for: the pause
  // itself ends on a stop request.
  if (!st.window) return pause(st.desk, seconds);
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::min(seconds, 86400.0)));
  for (;;) {
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    if (left <= 0 || stop_pending(st)) return;
    pause(st.desk, std::min(left, kLookSeconds));
  }
}
