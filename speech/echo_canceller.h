#pragma once
// The echo canceller on the microphone owner's input: while MERU plays, what
// the microphone hears of it is taken away, so the user can be heard over
// it. The reference is what the mixer played (playback_reference.h); the
// delay between the two is measured on the way (echo_delay.h) and followed
// as it drifts. When nothing has played for an echo's length, the samples
// pass unchanged.
//
// The stream runs one canceller frame (10 ms) behind the microphone: the
// canceller works on whole frames, the owner reads chunks of any length.
//
// Until the delay is known and the canceller has converged (cancels()),
// what it passes on still holds MERU's voice: the owner keeps the
// self-speech gate then. Owner thread only.
#include <cstddef>
#include <memory>

#include "base/status.h"
#include "core/speech_seams.h"

struct PlaybackReference;
struct EchoCanceller;

// Frame of the canceller, and how far back the echo's tail can reach.
constexpr std::size_t kEchoFrame = 160;
constexpr std::size_t kEchoTail = 2048;  // 128 ms: it converges faster than a longer filter
// The longest delay between playback and the microphone it looks for.
constexpr std::size_t kEchoLongestDelay = kPcmRate * 3 / 4;

// Fails without a reference, or when speexdsp cannot make its state.
[[nodiscard]] Status echo_canceller_open(std::shared_ptr<PlaybackReference> reference,
                                         std::shared_ptr<EchoCanceller>& out);

// The microphone's stream begins again (opened, or what it queued dropped):
// the next sample read is lined up with the reference afresh.
void echo_canceller_restart(EchoCanceller& c);
// Takes MERU's sound out of the next `chunk` of the stream, in place.
void echo_canceller_process(EchoCanceller& c, Pcm16& chunk);
// Whether the delay is known and the canceller takes most of the echo away.
bool echo_canceller_cancels(const EchoCanceller& c);
// Whether, in samples [begin, begin + count) of the last chunk, MERU's sound
// could be heard and what is left after cancelling is mostly its residue
// (far quieter than what the microphone heard): no one else spoke there.
bool echo_canceller_only_echo(const EchoCanceller& c, std::size_t begin, std::size_t count);
// The measured delay in samples (0 while unknown).
std::size_t echo_canceller_delay(const EchoCanceller& c);
