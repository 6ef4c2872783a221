#pragma once
// The tone generator: a sine wave played through the audio mixer.
#include "base/status.h"

// Plays a sine of `frequency_hz` for `duration_ms` on a free mixer channel,
// in the mixer's own output format, and returns when it has ended, or at
// once on a stop request. Fails when the mixer is not open or has no free
// channel.
Status play_sine(int frequency_hz, int duration_ms);
