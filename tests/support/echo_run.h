#pragma once
// The echo canceller of the microphone over a simulated room
// (support/echo_room.h), for the tests and the benchmarks.
#include <cstddef>
#include <vector>

#include "core/speech_seams.h"

// The echo canceller over a room: `played` goes into a playback reference
// one chunk ahead of the microphone, as the mixer's period comes before
// the microphone hears it, and `mic` is cancelled chunk by chunk.
struct CancelRun {
  Pcm16 out;               // the cancelled signal, lined up with `mic` again
  std::size_t delay = 0;   // the delay the canceller measured, in samples
  std::size_t offset = 0;  // what the delay holds besides the room's: the reference's lead
  bool cancels = false;    // it had converged by the end
};
CancelRun cancel_in_room(const Pcm16& played, const Pcm16& mic, std::size_t chunk);
// One step of that run: `played`'s chunk at `at` into the reference, then
// `mic`'s chunk at `at` cancelled into `part`.
struct PlaybackReference;
struct EchoCanceller;
void cancel_chunk(PlaybackReference& reference, EchoCanceller& canceller, const Pcm16& played,
                  const Pcm16& mic, std::size_t at, std::size_t chunk, Pcm16& part);
// Hands-free listening's onsets over the cancelled microphone while MERU
// plays `played`, as the voice input finds them: the detector's verdict,
// MERU's residue opening nothing, and nothing heard until the canceller
// cancels (the self-speech gate shuts MERU out until then). The audio
// seconds at which utterances began.
std::vector<double> onsets_over_meru(const Pcm16& played, const Pcm16& mic, std::size_t chunk);
// How much quieter `out` is than `mic` over [begin, end), in dB.
double attenuation_db(const Pcm16& mic, const Pcm16& out, std::size_t begin, std::size_t end);
