/*
 * Simulates what a microphone picks up of played sound: the samples are resampled for clock drift,
 * delayed, convolved with a synthetic room response and mixed with noise. The random generators
 * have fixed seeds, so equal input gives the same echo on every run.
 */
#include "support/echo_room.h"

#include <algorithm>
#include <cmath>
#include <random>

double band_limited_at(const double* x, std::size_t n, double t, double cutoff) {
  constexpr int kHalf = 16;  // taps on either side
  const auto centre = static_cast<long>(std::floor(t));
  double v = 0;
  for (long k = centre - kHalf + 1; k <= centre + kHalf; ++k) {
    // Samples beyond either end count as silence, so the result fades near the edges.
    if (k < 0 || k >= static_cast<long>(n)) continue;
    const double d = t - static_cast<double>(k);
    const double pi_d = M_PI * d;
    // At d == 0 the quotient would be 0/0; its limit is the cutoff, a fraction of half the sample
    // rate.
    const double sinc = d == 0 ? cutoff : std::sin(cutoff * pi_d) / pi_d;
    const double window = std::abs(d) < kHalf ? 0.5 + 0.5 * std::cos(pi_d / kHalf) : 0;
    v += x[k] * sinc * window;
  }
  return v;
}

std::vector<double> room_impulse_response(const EchoRoom& room, double rate) {
  if (room.rt60_s <= 0) return {room.gain};
  const auto length = static_cast<std::size_t>(std::min(room.rt60_s, 0.4) * rate);
  std::vector<double> h(length, 0.0);
  std::mt19937 rng(7);
  // With this scale the tail carries about as much energy as the direct sound, whatever the decay
  // time.
  std::normal_distribution<double> normal(0, 1);
  // exp(-6.9 t / rt60) falls 60 dB in rt60; its energy sums to rt60 / 13.8 s.
  const double sigma = std::sqrt(13.8 / (rate * room.rt60_s));
  h[0] = room.gain;
  for (auto i = static_cast<std::size_t>(0.002 * rate); i < length; ++i)
    h[i] = room.gain * sigma * normal(rng) * std::exp(-6.9 * (i / rate) / room.rt60_s);
  return h;
}

Pcm16 room_echo(const Pcm16& played, const EchoRoom& room) {
  const double rate = kPcmRate;
  const std::vector<double> h = room_impulse_response(room, rate);
  const auto delay = static_cast<std::size_t>(room.latency_s * rate);
  // At 100 ppm the step is about 0.9999, so microphone sample 10000 reads played position 9999.
  const double step = 1 / (1 + room.drift_ppm * 1e-6);  // played samples per microphone sample
  const std::vector<double> x(played.begin(), played.end());
  std::vector<double> heard(played.size(), 0.0);  // at the microphone's clock
  for (std::size_t i = 0; i < heard.size(); ++i)
    heard[i] = room.drift_ppm == 0 ? x[i] : band_limited_at(x.data(), x.size(), i * step, 0.95);
  std::mt19937 rng(11);
  std::normal_distribution<double> normal(0, 1);
  Pcm16 out(played.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    double v = room.noise_rms * normal(rng);
    // The bound on k keeps the unsigned index from wrapping; before the delay has passed there is
    // only noise.
    for (std::size_t k = 0; k < h.size() && k + delay <= i; ++k) v += h[k] * heard[i - delay - k];
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  return out;
}
