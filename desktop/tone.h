#pragma once
// The tone generator: a sine wave played through the audio mixer.
#include <functional>

#include "base/status.h"

// Plays a sine of `frequency_hz` for `duration_ms` on a free mixer channel,
// in the mixer's own output format, and returns when it has ended. `wait`
// blocks for the given seconds (so the backend can serve the clipboard
// meanwhile). Fails when the mixer is not open or has no free channel.
Status play_sine(int frequency_hz, int duration_ms, const std::function<void(double)>& wait);
