#pragma once
// What MERU plays, as the microphone hears it: every sample the mixer hands
// to the device (speech, the chime, tones, music), converted to the
// microphone's 16 kHz mono and kept for a few seconds, numbered from the
// first. The echo canceller reads it back by number (echo_canceller.h).
//
// It is also where playback is cut short when the user talks over MERU:
// a cut silences the mixer's output from its next period on and halts the
// channels, and the utterance being spoken learns it (playback_cut_since)
// and ends.
//
// The mixer's thread writes it (the post-mix hook); any thread reads it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/status.h"
#include "core/speech_seams.h"

struct AppState;
struct PlaybackReference;

// Samples a reader can still have: older ones are overwritten.
constexpr std::size_t kReferenceKeptSamples = 4 * kPcmRate;

// A reference that hears nothing yet: the microphone's owner may take it
// before the mixer opens.
std::shared_ptr<PlaybackReference> playback_reference_make();
// From now on it takes the output of a mixer that makes `rate` Hz of mono
// or stereo 16-bit samples (the tests and the benchmarks feed it themselves).
[[nodiscard]] Status playback_reference_format(PlaybackReference& r, int rate, int channels);
// Hooks st.playback, where there is one, to the open mixer's output.
// Fails when the mixer is not open or not in a format it takes.
[[nodiscard]] Status playback_reference_attach(AppState& st);
// Unhooks it from the mixer (before the mixer closes).
void playback_reference_detach(AppState& st);

// The mixer's output of one period: `bytes` of samples in the mixer's
// format. A cut silences them (in place) first. Nothing before a format.
void playback_reference_feed(PlaybackReference& r, std::uint8_t* stream, int bytes);

// How many 16 kHz samples have been written since it was made.
std::uint64_t playback_reference_written(PlaybackReference& r);
// Copies samples [from, from + count) into `out`; the ones not written yet,
// or no longer kept, are silence.
void playback_reference_read(PlaybackReference& r, std::uint64_t from, std::size_t count,
                             std::int16_t* out);

// An utterance of MERU's begins and ends: a cut silences only while one
// plays. Returns the count of cuts so far, for playback_cut_since.
std::uint64_t playback_speech_begins(PlaybackReference& r);
void playback_speech_ends(PlaybackReference& r);
// The user talks over MERU: the channels are halted, and the utterance that
// plays (if one does) is silenced until it ends. Any thread.
void playback_cut(PlaybackReference& r);
// The count of cuts so far, and whether a cut came after such a count.
std::uint64_t playback_cuts(PlaybackReference& r);
bool playback_cut_since(PlaybackReference& r, std::uint64_t cuts);
