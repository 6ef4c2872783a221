#pragma once
// MERU's playback as its microphone hears it in a room, made at test time:
// a delay, the room's reverberation (a decaying tail of reflections behind
// the direct sound), a microphone clock that drifts from the speaker's, and
// the room's noise. 16 kHz in and out. The room process of the end-to-end
// tests (tests/tools/room.cpp) puts the same rooms between SDL's disk
// devices.
#include <vector>

#include "core/speech_seams.h"

struct EchoRoom {
  double rt60_s = 0.25;     // reverberation time; 0: the direct sound only
  double latency_s = 0.05;  // from playback to the microphone
  double drift_ppm = 0;     // the microphone's clock runs this much fast
  double gain = 0.5;        // level of the direct sound
  double noise_rms = 30;    // white noise of the room
};

// The room's impulse response at `rate` Hz: the direct sound at 0, the
// reflections after it, about as loud in all as the direct sound.
std::vector<double> room_impulse_response(const EchoRoom& room, double rate);
// What the microphone hears of `played`, as long as `played`.
Pcm16 room_echo(const Pcm16& played, const EchoRoom& room);

// The band-limited value of x[0, n) at the fractional position t, passing
// frequencies below `cutoff` times x's Nyquist frequency: a resampler
// that neither aliases nor filters as it moves between the samples.
double band_limited_at(const double* x, std::size_t n, double t, double cutoff);
