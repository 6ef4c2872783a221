#include "speech/echo_delay.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/speech_seams.h"

namespace {

using Complex = std::complex<double>;

// Only the band where speech and its echo are strong counts; below and
// above it the room's noise would.
constexpr double kLowHz = 200, kHighHz = 4000;
// Lags within this many samples of the best belong to its peak; any other
// must stay below this share of it. A voice's pitch makes plain
// correlation peak once per period; the phase transform keeps only the
// timing, so one lag stands out.
constexpr std::size_t kPeakWidth = 16;
constexpr double kRunnerUp = 0.6;
// The peak's height as a share of the bins that took part: an echo comes
// back coherent in most of them (measured: 0.25 for an echo as quiet as the
// room's noise, 0.3 to 0.6 for the usual), a voice or a tone that is not
// MERU's lines up by chance in a few (below 0.09), and sometimes stands out
// from the other lags all the same.
constexpr double kLeastCoherence = 0.15;

// In place, radix 2; `inverse` without the 1/n.
void fft(std::vector<Complex>& a, bool inverse) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1 : -1);
    const Complex step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      Complex w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

std::optional<std::size_t> echo_delay(const std::int16_t* mic, std::size_t count,
                                      const std::int16_t* reference, std::size_t max_lag) {
  const std::size_t span = count + max_lag;
  std::size_t n = 1;
  while (n < 2 * span) n <<= 1;
  std::vector<Complex> m(n), r(n);
  for (std::size_t i = 0; i < count; ++i) m[i] = mic[i];
  for (std::size_t i = 0; i < span; ++i) r[i] = reference[i];
  fft(m, false);
  fft(r, false);
  // Cross-spectrum of the reference against the microphone, each bin's
  // phase alone (the phase transform).
  const auto low = static_cast<std::size_t>(kLowHz * n / kPcmRate);
  const auto high = static_cast<std::size_t>(kHighHz * n / kPcmRate);
  std::vector<Complex> x(n);
  double bins = 0;
  for (std::size_t k = low; k <= high; ++k) {
    const Complex c = r[k] * std::conj(m[k]);
    const double mag = std::abs(c);
    if (mag <= 0) continue;
    x[k] = c / mag;
    x[n - k] = std::conj(x[k]);
    bins += 2;
  }
  fft(x, true);
  // x[s] = sum reference[i + s] mic[i]: the echo lines up at s = max_lag - lag.
  std::size_t best = 0;
  for (std::size_t lag = 0; lag <= max_lag; ++lag)
    if (x[max_lag - lag].real() > x[max_lag - best].real()) best = lag;
  const double peak = x[max_lag - best].real();
  if (peak <= 0 || peak < kLeastCoherence * bins) return std::nullopt;
  for (std::size_t lag = 0; lag <= max_lag; ++lag)
    if ((lag + kPeakWidth < best || lag > best + kPeakWidth) &&
        x[max_lag - lag].real() >= kRunnerUp * peak)
      return std::nullopt;
  return best;
}
