#pragma once
// The default recording device through SDL2 audio capture.
#include "speech/seams.h"

// A Microphone over SDL's default capture device: 16 kHz mono signed
// 16-bit, opened by each capture and closed after it. SDL records on its own
// thread into a queue; `read` takes whole chunks from that queue and sleeps
// while it fills, so listening costs next to no CPU. A device that stops
// delivering audio for several seconds fails the read instead of hanging.
Microphone sdl_microphone();
