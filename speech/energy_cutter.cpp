#include "speech/energy_cutter.h"

#include <cmath>

namespace {

constexpr double kDampingPerSecond = 0.15;  // share of the old threshold kept after 1 s
constexpr double kQuietRatio = 1.5;         // threshold target over the room's energy

std::size_t seconds_to_samples(double s) { return static_cast<std::size_t>(s * kPcmRate); }

void keep_preroll(EnergyCutter& c, const Pcm16& chunk) {
  c.preroll.insert(c.preroll.end(), chunk.begin(), chunk.end());
  const std::size_t keep = seconds_to_samples(kPrerollSeconds);
  while (c.preroll.size() > keep) c.preroll.pop_front();
}

// A phrase whose sound was too short is taken for a knock or a click: its
// audio becomes the pre-roll of whatever comes next and waiting goes on.
void drop_phrase(EnergyCutter& c) {
  c.in_phrase = false;
  c.preroll.clear();
  keep_preroll(c, c.phrase);
  c.phrase.clear();
  c.phrase_chunks = 0;
  c.quiet_chunks = 0;
  c.quiet_samples = 0;
}

// Ends the phrase; true when it is long enough to keep.
bool end_phrase(EnergyCutter& c, double chunk_s) {
  const double sound_s = static_cast<double>(c.phrase_chunks - c.quiet_chunks) * chunk_s;
  if (sound_s + 1e-9 < kMinSoundSeconds) {
    drop_phrase(c);
    return false;
  }
  return true;
}

}  // namespace

double chunk_energy(const Pcm16& chunk) {
  if (chunk.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : chunk) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(chunk.size()));
}

double chunk_seconds(std::size_t samples) { return static_cast<double>(samples) / kPcmRate; }

double adapt_threshold(double threshold, double energy, double seconds) {
  const double d = std::pow(kDampingPerSecond, seconds);
  return threshold * d + kQuietRatio * energy * (1 - d);
}

EnergyCutter energy_cutter_start(const EnergyBounds& bounds, double threshold) {
  EnergyCutter c;
  c.bounds = bounds;
  c.threshold = threshold;
  return c;
}

void energy_cutter_calibrate(EnergyCutter& c, const Pcm16& chunk) {
  c.threshold = adapt_threshold(c.threshold, chunk_energy(chunk), chunk_seconds(chunk.size()));
}

std::size_t calibration_chunks() {
  return static_cast<std::size_t>(
      std::ceil(kCalibrationSeconds / chunk_seconds(kEnergyChunk) - 1e-9));
}

bool energy_cutter_expired(const EnergyCutter& c) {
  if (c.in_phrase || c.bounds.wait_s <= 0) return false;
  return c.waited_s + chunk_seconds(kEnergyChunk) > c.bounds.wait_s + 1e-9;
}

EnergyStep energy_cutter_feed(EnergyCutter& c, const Pcm16& chunk) {
  const double chunk_s = chunk_seconds(chunk.size());
  const double energy = chunk_energy(chunk);
  const bool loud = energy > c.threshold;
  c.waited_s += chunk_s;

  if (!c.in_phrase) {
    if (!loud) {
      keep_preroll(c, chunk);
      c.threshold = adapt_threshold(c.threshold, energy, chunk_s);
      return EnergyStep::More;
    }
    c.in_phrase = true;
    c.phrase.assign(c.preroll.begin(), c.preroll.end());
    c.preroll.clear();
    c.phrase_chunks = 0;
    c.quiet_chunks = 0;
    c.quiet_samples = 0;
  }

  c.phrase.insert(c.phrase.end(), chunk.begin(), chunk.end());
  ++c.phrase_chunks;
  c.quiet_chunks = loud ? 0 : c.quiet_chunks + 1;
  c.quiet_samples = loud ? 0 : c.quiet_samples + chunk.size();

  const bool paused = static_cast<double>(c.quiet_chunks) * chunk_s + 1e-9 >= c.bounds.pause_s &&
                      c.quiet_chunks > 0;
  // The phrase bound is checked before the next chunk is read, so a phrase
  // never runs past it.
  const bool full = c.bounds.phrase_s > 0 &&
                    static_cast<double>(c.phrase_chunks + 1) * chunk_s > c.bounds.phrase_s + 1e-9;
  if ((paused || full) && end_phrase(c, chunk_s)) return EnergyStep::Utterance;
  return EnergyStep::More;
}

Pcm16 energy_cutter_take(EnergyCutter& c) {
  Pcm16 out = std::move(c.phrase);
  // Quiet after the last loud chunk beyond kMaxTrailSeconds carries nothing
  // and would only slow the upload.
  const std::size_t trail = c.quiet_samples;
  const std::size_t keep = seconds_to_samples(kMaxTrailSeconds);
  if (trail > keep && out.size() >= trail - keep) out.resize(out.size() - (trail - keep));
  c.phrase.clear();
  c.in_phrase = false;
  c.phrase_chunks = 0;
  c.quiet_chunks = 0;
  c.quiet_samples = 0;
  return out;
}
