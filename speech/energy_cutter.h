#pragma once
// The energy cutter: decides, chunk by chunk, where a spoken phrase begins
// and ends in microphone audio by its loudness (the push-to-talk captures'
// way; hands-free listening cuts with the voice detector, utterance_cutter.h).
// It never touches a device, so it runs the same over a real microphone and
// over synthetic chunks in tests.
//
// Loudness is the RMS of a chunk. A chunk louder than the threshold is
// sound; the threshold follows the room while nobody speaks, as an
// asymmetric moving average towards 1.5 times the quiet chunks' energy.
// Every time is audio time (samples / 16000), never the wall clock, so a slow
// machine hears exactly what a fast one hears.
#include <cstddef>
#include <deque>

#include "core/speech_seams.h"

constexpr std::size_t kEnergyChunk = 1024;   // samples per chunk (64 ms)
constexpr double kStartThreshold = 300;      // energy threshold of a fresh cutter
constexpr double kCalibrationSeconds = 0.5;  // room-noise calibration
constexpr double kPrerollSeconds = 0.5;      // audio kept before the first loud chunk
constexpr double kMinSoundSeconds = 0.3;     // shorter phrases are taken for noise
constexpr double kMaxTrailSeconds = 0.5;     // quiet kept after the last loud chunk

struct EnergyBounds {
  double wait_s = 0;     // longest wait for a phrase to begin; 0 = no bound
  double phrase_s = 0;   // longest phrase, from its first loud chunk; 0 = no bound
  double pause_s = 0.8;  // quiet that ends a phrase
};

struct EnergyCutter {
  EnergyBounds bounds;
  double threshold = kStartThreshold;
  double waited_s = 0;  // audio heard so far, dropped phrases included
  bool in_phrase = false;
  std::deque<std::int16_t> preroll;  // the last audio before a phrase, at most 0.5 s
  Pcm16 phrase;                      // the phrase so far: pre-roll, sound, trailing quiet
  std::size_t phrase_chunks = 0;     // chunks since the first loud one, that one included
  std::size_t quiet_chunks = 0;      // quiet chunks since the last loud one
  std::size_t quiet_samples = 0;     // their samples
};

enum class EnergyStep {
  More,       // feed the next chunk
  Utterance,  // a phrase has ended: energy_cutter_take() returns it
};

double chunk_energy(const Pcm16& chunk);
// Seconds of audio in one chunk of `samples` samples.
double chunk_seconds(std::size_t samples);

// One step of the threshold's adaptation towards a quiet chunk's energy.
double adapt_threshold(double threshold, double energy, double seconds);

EnergyCutter energy_cutter_start(const EnergyBounds& bounds, double threshold = kStartThreshold);
// Applies the adaptation to one chunk of calibration audio.
void energy_cutter_calibrate(EnergyCutter& c, const Pcm16& chunk);
// Chunks of calibration audio: enough to cover kCalibrationSeconds.
std::size_t calibration_chunks();
// True when one more chunk would pass the wait bound before any phrase began:
// the caller stops listening and reports that nobody spoke.
bool energy_cutter_expired(const EnergyCutter& c);
EnergyStep energy_cutter_feed(EnergyCutter& c, const Pcm16& chunk);
// The phrase heard, with its pre-roll and at most 0.5 s of trailing quiet.
Pcm16 energy_cutter_take(EnergyCutter& c);
