/*
 * Paces a loop on the steady clock, so changes to the wall clock cannot stretch a wait.
 */
#include "core/frame_clock.h"

#include <chrono>
#include <thread>

namespace {
std::uint64_t now_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void FrameClock::wait() {
  // 60 fps gives 16666666 ns; fps must not be 0.
  const std::uint64_t period = 1'000'000'000ull / static_cast<unsigned>(fps);
  const std::uint64_t now = now_ns();
  if (last_ns != 0 && now < last_ns + period)
    std::this_thread::sleep_for(std::chrono::nanoseconds(last_ns + period - now));
  last_ns = now_ns();
}
