#include "speech/listener.h"

#include <cmath>

namespace {

constexpr double kDampingPerSecond = 0.15;  // share of the old threshold kept after 1 s
constexpr double kQuietRatio = 1.5;         // threshold target over the room's energy

std::size_t seconds_to_samples(double s) { return static_cast<std::size_t>(s * kListenRate); }

void keep_preroll(Listener& l, const Pcm16& chunk) {
  l.preroll.insert(l.preroll.end(), chunk.begin(), chunk.end());
  const std::size_t keep = seconds_to_samples(kPrerollSeconds);
  while (l.preroll.size() > keep) l.preroll.pop_front();
}

// A phrase whose sound was too short is taken for a knock or a click: its
// audio becomes the pre-roll of whatever comes next and waiting goes on.
void drop_phrase(Listener& l) {
  l.in_phrase = false;
  l.preroll.clear();
  keep_preroll(l, l.phrase);
  l.phrase.clear();
  l.phrase_chunks = 0;
  l.quiet_chunks = 0;
  l.quiet_samples = 0;
}

// Ends the phrase; true when it is long enough to keep.
bool end_phrase(Listener& l, double chunk_s) {
  const double sound_s = static_cast<double>(l.phrase_chunks - l.quiet_chunks) * chunk_s;
  if (sound_s + 1e-9 < kMinSoundSeconds) {
    drop_phrase(l);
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

double chunk_seconds(std::size_t samples) { return static_cast<double>(samples) / kListenRate; }

double adapt_threshold(double threshold, double energy, double seconds) {
  const double d = std::pow(kDampingPerSecond, seconds);
  return threshold * d + kQuietRatio * energy * (1 - d);
}

Listener listener_start(const ListenBounds& bounds, double threshold) {
  Listener l;
  l.bounds = bounds;
  l.threshold = threshold;
  return l;
}

void listener_calibrate(Listener& l, const Pcm16& chunk) {
  l.threshold = adapt_threshold(l.threshold, chunk_energy(chunk), chunk_seconds(chunk.size()));
}

std::size_t calibration_chunks() {
  return static_cast<std::size_t>(
      std::ceil(kCalibrationSeconds / chunk_seconds(kListenChunk) - 1e-9));
}

bool listener_expired(const Listener& l) {
  if (l.in_phrase || l.bounds.wait_s <= 0) return false;
  return l.waited_s + chunk_seconds(kListenChunk) > l.bounds.wait_s + 1e-9;
}

ListenStep listener_feed(Listener& l, const Pcm16& chunk) {
  const double chunk_s = chunk_seconds(chunk.size());
  const double energy = chunk_energy(chunk);
  const bool loud = energy > l.threshold;
  l.waited_s += chunk_s;

  if (!l.in_phrase) {
    if (!loud) {
      keep_preroll(l, chunk);
      l.threshold = adapt_threshold(l.threshold, energy, chunk_s);
      return ListenStep::More;
    }
    l.in_phrase = true;
    l.phrase.assign(l.preroll.begin(), l.preroll.end());
    l.preroll.clear();
    l.phrase_chunks = 0;
    l.quiet_chunks = 0;
    l.quiet_samples = 0;
  }

  l.phrase.insert(l.phrase.end(), chunk.begin(), chunk.end());
  ++l.phrase_chunks;
  l.quiet_chunks = loud ? 0 : l.quiet_chunks + 1;
  l.quiet_samples = loud ? 0 : l.quiet_samples + chunk.size();

  const bool paused = static_cast<double>(l.quiet_chunks) * chunk_s + 1e-9 >= l.bounds.pause_s &&
                      l.quiet_chunks > 0;
  // The phrase bound is checked before the next chunk is read, so a phrase
  // never runs past it.
  const bool full = l.bounds.phrase_s > 0 &&
                    static_cast<double>(l.phrase_chunks + 1) * chunk_s > l.bounds.phrase_s + 1e-9;
  if ((paused || full) && end_phrase(l, chunk_s)) return ListenStep::Heard;
  return ListenStep::More;
}

Pcm16 listener_take(Listener& l) {
  Pcm16 out = std::move(l.phrase);
  // Quiet after the last loud chunk beyond kMaxTrailSeconds carries nothing
  // and would only slow the upload.
  const std::size_t trail = l.quiet_samples;
  const std::size_t keep = seconds_to_samples(kMaxTrailSeconds);
  if (trail > keep && out.size() >= trail - keep) out.resize(out.size() - (trail - keep));
  l.phrase.clear();
  l.in_phrase = false;
  l.phrase_chunks = 0;
  l.quiet_chunks = 0;
  l.quiet_samples = 0;
  return out;
}
