#pragma once
// The default recording device through SDL2 audio capture.
#include "core/speech_seams.h"

// A Microphone over SDL's default capture device: 16 kHz mono signed
// 16-bit, opened while something listens and closed when nothing does. SDL records on its own
// thread and hands each period to us; `read` waits for that hand-over and
// takes whole chunks the moment they are there, so listening costs next to
// no CPU and adds no delay. A device that stops
// delivering audio for several seconds fails the read instead of hanging.
Microphone sdl_microphone();
