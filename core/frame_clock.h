#pragma once
// The frame clock of the main loop: wait() returns once at least 1/fps s has
// passed since the previous wait() returned, sleeping (not spinning) meanwhile.
#include <cstdint>

struct FrameClock {
  int fps = 60;
  std::uint64_t last_ns = 0;  // monotonic time the last wait returned, ns

  void wait();
};
