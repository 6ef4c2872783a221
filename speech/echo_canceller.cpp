#include "speech/echo_canceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "speech/echo_delay.h"
#include "speech/playback_reference.h"

namespace {

// The reference is fed this much earlier than the measured delay, so that
// the direct sound sits inside the filter even as the clocks drift apart.
constexpr std::int64_t kMargin = kEchoFrame;
// A room rings on after the sound for longer than the filter reaches: that
// long, what is heard may still be MERU's.
constexpr std::int64_t kReverb = kPcmRate / 2;
// A new delay this far from the one the clocks' drift predicts, measured
// twice alike, replaces it and the filter starts over; nearer ones are the
// drift, followed without starting over.
constexpr std::int64_t kRelag = kEchoFrame / 2;
constexpr std::int64_t kAlike = kEchoFrame / 10;
// The drift is fitted to this many of the latest measurements ...
constexpr std::size_t kDriftPoints = 20;  // ten seconds of echo
// ... and no faster than this (a sample in 10 ms is 6250 ppm).
constexpr double kFastestDrift = 1.0 / kEchoFrame;
// The reference is fed at the delay the drift predicts, read between its
// samples, so the echo stays where the filter converged: a delay that moved
// in steps of a sample would jolt the filter at each. Where the fit's delay
// moves by more than this from the one fed (a measurement set it anew), the
// fed one follows it over about a second, not at once: within that much
// the filter follows by itself.
constexpr double kSettled = 4;
constexpr double kSettleSamples = kPcmRate;
// The reference read between its samples: a windowed sinc this many
// samples each side, in this many steps of a sample, passing up to this
// share of the band (7.2 kHz).
constexpr int kHalfTaps = 16;
constexpr int kPhases = 64;
constexpr double kPassBand = 0.9;
// A second of the microphone against the reference per measurement.
constexpr std::size_t kDelayWindow = kPcmRate;
// A reference sample above this is sound (about -60 dBFS).
constexpr int kSoundLevel = 32;
// What is left after cancelling is MERU's residue while it is this share
// of the microphone's energy or less (10 dB down) ...
constexpr double kResidueShare = 0.1;
// ... or while it is less than 8 times (9 dB above) the share the canceller
// usually leaves, up to half.
constexpr double kAboveUsual = 8;
constexpr double kMostResidueShare = 0.5;
// A frame counts towards the usual share with at most this many times the
// share so far: a voice over MERU, far above its residue, does not raise
// the bound it is measured against while it begins, and a canceller that
// does worse for good still raises it, by half each half second or so.
constexpr double kMostResidueRise = 1.5;
// ... or while it is quieter than a tenth (10 dB below) of the echo's
// loudest frames of the last two seconds or so.
constexpr double kVoiceOverEcho = 0.1;
constexpr double kEchoLevelDecay = 0.995;
// The canceller counts as converged once it takes this share of the echo
// energy away (10 dB), measured over the last half second or so of echo
// that was loud enough to tell.
constexpr double kConvergedShare = 0.1;
// Once it leaves more than this share (6 dB down) through a second of loud
// echo it has lost the echo (the room changed, the clocks jumped) and no
// longer counts as converged, until it takes a tenth away again. A user
// talking over MERU leaves more too, but stops it sooner than that.
constexpr double kLostShare = 0.25;
constexpr std::size_t kLostBlocks = kPcmRate / kEchoFrame;
// A reference frame this loud (about -50 dBFS) is heard now: MERU's sound,
// not the room's ringing after it.
constexpr double kLoudReference = 100.0 * 100.0 * kEchoFrame;
// A sound after this long a quiet is a new one (the chime, then an answer
// half a second after its end, its tail quiet sooner):
// what the filter learnt of the last may not hold for it, so it counts as
// cancelling again only once it takes a tenth of the new one's echo away,
// over as many loud frames as converging takes.
constexpr std::size_t kQuietBeforeNewSound = kPcmRate / 4 / kEchoFrame;
constexpr double kErleDecay = 0.98;
constexpr double kLoudEchoBlock = 200.0 * 200.0 * kEchoFrame;
constexpr std::size_t kLeastLoudBlocks = 50;

struct Block {
  bool echo = false;  // MERU's sound could be heard in it
  double in_e = 0;    // energy heard
  double out_e = 0;   // energy left
};

double energy(const std::int16_t* s, std::size_t n) {
  double e = 0;
  for (std::size_t i = 0; i < n; ++i) e += double(s[i]) * double(s[i]);
  return e;
}

}  // namespace

struct EchoCanceller {
  std::shared_ptr<PlaybackReference> reference;
  SpeexEchoState* echo = nullptr;
  SpeexPreprocessState* pre = nullptr;

  bool anchored = false;
  std::int64_t base = 0;                    // reference number of mic sample 0 without delay
  std::int64_t mic_at = 0;                  // samples of the stream cancelled since the restart
  std::int64_t last_sound = INT64_MIN / 2;  // reference number of the last sound seen
  // The delay the reference is fed at, between samples, which follows the
  // drift fitted to the delays measured since the filter started over.
  std::optional<double> delay;
  std::deque<std::pair<double, double>> measured;  // (mic sample, delay)
  double drift = 0;                                // samples of delay per mic sample
  double drift_at = 0, drift_delay = 0;            // a point the fit passes through
  std::optional<std::int64_t> candidate;           // a different delay measured once
  bool converged = false;
  double erle_in = 0, erle_out = 0;
  // Whether it took a tenth away of the sound that plays now too, and what
  // it heard and left of that sound's loud frames until then.
  bool proven = false;
  double new_in = 0, new_out = 0;
  std::size_t new_blocks = 0;
  std::size_t quiet_frames = 0;            // of the reference fed, in a row
  double residue_in = 0, residue_out = 0;  // as erle_*, each frame's residue bounded
  std::size_t lost_blocks = 0;  // loud frames in a row, once converged, that kept too much
  std::uint64_t cuts = 0;       // the playback's cuts seen: a barge-in loses nothing
  double echo_level = 0;        // the echo's loudest energy per frame lately, falling slowly
  std::size_t loud_blocks = 0;  // loud frames of echo since the delay was set

  std::vector<std::int16_t> window;  // the microphone since window_at, for the delay
  std::int64_t window_at = 0;

  std::deque<std::int16_t> in_fifo;
  std::deque<std::int16_t> out_fifo;
  std::deque<Block> out_blocks;  // one for each kEchoFrame of out_fifo
  std::size_t front_used = 0;    // samples of out_blocks.front() already passed on
  std::vector<Block> last;       // the last chunk's block, sample by sample

  ~EchoCanceller() {
    if (pre) speex_preprocess_state_destroy(pre);
    if (echo) speex_echo_state_destroy(echo);
  }

  void restart() {
    anchored = false;
    mic_at = 0;
    delay.reset();
    measured.clear();
    candidate.reset();
    converged = false;
    erle_in = erle_out = 0;
    residue_in = residue_out = 0;
    loud_blocks = 0;
    window.clear();
    in_fifo.clear();
    out_fifo.assign(kEchoFrame, 0);
    out_blocks.assign(1, Block{});
    front_used = 0;
    speex_echo_state_reset(echo);
  }

  void measure_delay() {
    const std::size_t max_lag = kEchoLongestDelay;
    const double at = static_cast<double>(window_at) + static_cast<double>(window.size()) / 2;
    // Once the drift is known, the reference is read along it (a sample
    // repeated or skipped where the fit moves by one), so that the echo
    // stays at one lag all through the window: drifting, it would smear
    // over many and stand out at none.
    const std::int64_t centre = delay ? std::llround(predicted(at)) : 0;
    const auto along = [&](std::size_t j) {
      return delay ? std::llround(drift * (static_cast<double>(j) - static_cast<double>(max_lag) +
                                           static_cast<double>(centre) -
                                           static_cast<double>(window.size()) / 2))
                   : 0;
    };
    const std::size_t n = window.size() + max_lag;
    const std::int64_t spread = std::max(std::llabs(along(0)), std::llabs(along(n))) + 1;
    std::vector<std::int16_t> wide(n + 2 * static_cast<std::size_t>(spread), 0);
    const std::int64_t from = base + window_at - static_cast<std::int64_t>(max_lag) - spread;
    const std::size_t before = from < 0 ? static_cast<std::size_t>(-from) : 0;  // before the first
    if (before < wide.size())
      playback_reference_read(*reference, static_cast<std::uint64_t>(from + std::int64_t(before)),
                              wide.size() - before, wide.data() + before);
    std::vector<std::int16_t> ref(n);
    for (std::size_t j = 0; j < n; ++j)
      ref[j] = wide[static_cast<std::size_t>(static_cast<std::int64_t>(j) + spread - along(j))];
    const auto lag = echo_delay(window.data(), window.size(), ref.data(), max_lag);
    if (!lag) return;
    const auto found = static_cast<std::int64_t>(*lag);
    if (!delay) return use_delay(found, at);
    if (std::abs(static_cast<double>(found) - predicted(at)) <= kRelag) {
      candidate.reset();
      return follow(found, at);
    }
    if (candidate && std::llabs(found - *candidate) <= kAlike) return use_delay(found, at);
    candidate = found;
  }

  // The delay the drift predicts at mic sample `at`.
  double predicted(double at) const { return drift_delay + drift * (at - drift_at); }

  // One more measurement near the fit: the drift is fitted again, by the
  // median of the slopes between the measurements and the median of the
  // delays they then predict now, so one measurement gone astray (the
  // user talked over much of its window) moves neither.
  void follow(std::int64_t found, double at) {
    measured.emplace_back(at, static_cast<double>(found));
    if (measured.size() > kDriftPoints) measured.pop_front();
    std::vector<double> slopes;
    for (std::size_t i = 0; i < measured.size(); ++i)
      for (std::size_t j = i + 1; j < measured.size(); ++j)
        if (measured[j].first > measured[i].first)
          slopes.push_back((measured[j].second - measured[i].second) /
                           (measured[j].first - measured[i].first));
    drift = std::clamp(median(slopes), -kFastestDrift, kFastestDrift);
    std::vector<double> now;
    for (const auto& [t, d] : measured) now.push_back(d + drift * (at - t));
    drift_at = at;
    drift_delay = median(now);
  }

  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }

  // kEchoFrame samples of the reference from position `first` on, `step`
  // apart, each read between the samples around it.
  void read_between(double first, double step, std::int16_t* out) const {
    const double last = first + step * (kEchoFrame - 1);
    const auto from = static_cast<std::int64_t>(std::floor(std::min(first, last))) - kHalfTaps;
    const auto to = static_cast<std::int64_t>(std::floor(std::max(first, last))) + kHalfTaps + 2;
    // The step is within kFastestDrift of 1: the frame spans a sample more
    // at most.
    std::array<std::int16_t, kEchoFrame + 2 * kHalfTaps + 3> x{};
    const auto size = static_cast<std::size_t>(to - from);
    const std::int64_t skip = from < 0 ? -from : 0;  // before the first
    if (skip < to - from)
      playback_reference_read(*reference, static_cast<std::uint64_t>(from + skip),
                              size - static_cast<std::size_t>(skip),
                              x.data() + static_cast<std::size_t>(skip));
    for (std::size_t k = 0; k < kEchoFrame; ++k) {
      const double at = first + step * static_cast<double>(k) - static_cast<double>(from);
      auto whole = static_cast<std::int64_t>(std::floor(at));
      auto phase = std::lround((at - static_cast<double>(whole)) * kPhases);
      if (phase == kPhases) {
        ++whole;
        phase = 0;
      }
      const float* t = taps[static_cast<std::size_t>(phase)].data();
      const std::int16_t* v = x.data() + whole - kHalfTaps + 1;
      double sum = 0;
      for (int j = 0; j < 2 * kHalfTaps; ++j) sum += t[j] * v[j];
      out[k] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
  }

  // taps[p][j]: the weight of sample whole - kHalfTaps + 1 + j for a
  // position p / kPhases past `whole`.
  static std::vector<std::array<float, 2 * kHalfTaps>> make_taps() {
    std::vector<std::array<float, 2 * kHalfTaps>> taps(kPhases);
    for (int p = 0; p < kPhases; ++p) {
      const double frac = static_cast<double>(p) / kPhases;
      double sum = 0;
      for (int j = 0; j < 2 * kHalfTaps; ++j) {
        const double t = static_cast<double>(j - kHalfTaps + 1) - frac;
        const double x = std::numbers::pi * kPassBand * t;
        const double sinc = t == 0 ? 1 : std::sin(x) / x;
        const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (kHalfTaps + 1));  // Hann
        taps[p][j] = static_cast<float>(sinc * w);
        sum += sinc * w;
      }
      for (float& v : taps[p]) v = static_cast<float>(v / sum);
    }
    return taps;
  }
  std::vector<std::array<float, 2 * kHalfTaps>> taps = make_taps();

  void use_delay(std::int64_t d, double at) {
    delay = static_cast<double>(d);
    measured.clear();
    drift = 0;
    follow(d, at);
    candidate.reset();
    converged = false;
    erle_in = erle_out = 0;
    residue_in = residue_out = 0;
    loud_blocks = 0;
    speex_echo_state_reset(echo);
  }

  // The share of the microphone's energy the canceller usually leaves of
  // MERU's sound (1 before any loud echo).
  double usual_share() const { return residue_in > 0 ? residue_out / residue_in : 1; }

  void frame(const std::int16_t* in, std::int16_t* out, Block& b) {
    if (!anchored) {
      base = static_cast<std::int64_t>(playback_reference_written(*reference)) - mic_at;
      anchored = true;
    }
    const std::int64_t now = base + mic_at;  // the reference without delay
    std::int16_t ref[kEchoFrame];
    std::int64_t fed = now;  // the reference sample fed first
    if (delay) {
      // The drift's pace, and back toward the fit where it moved away.
      const double off = predicted(static_cast<double>(mic_at)) - *delay;
      const double pace =
          std::clamp(drift + (std::abs(off) > kSettled ? off / kSettleSamples : 0.0),
                     -kFastestDrift, kFastestDrift);
      const double first = static_cast<double>(now + kMargin) - *delay;
      fed = static_cast<std::int64_t>(std::floor(first));
      read_between(first, 1 - pace, ref);
      *delay += pace * kEchoFrame;
    } else if (now >= 0) {
      playback_reference_read(*reference, static_cast<std::uint64_t>(now), kEchoFrame, ref);
    } else {
      std::fill(ref, ref + kEchoFrame, 0);
    }
    // Without the delay, the newest frame of the reference tells whether
    // MERU plays (the one lined up with the microphone is not written yet).
    std::int16_t probe_frame[kEchoFrame];
    const std::int16_t* probe = ref;
    std::int64_t probe_at = fed;
    if (!delay) {
      probe_at = std::min<std::int64_t>(
                     now, static_cast<std::int64_t>(playback_reference_written(*reference))) -
                 static_cast<std::int64_t>(kEchoFrame);
      if (probe_at >= 0)
        playback_reference_read(*reference, static_cast<std::uint64_t>(probe_at), kEchoFrame,
                                probe_frame);
      else
        std::fill(probe_frame, probe_frame + kEchoFrame, 0);
      probe = probe_frame;
    }
    for (std::size_t i = 0; i < kEchoFrame; ++i)
      if (std::abs(probe[i]) > kSoundLevel) {
        last_sound = probe_at + static_cast<std::int64_t>(kEchoFrame);
        break;
      }
    // Without the delay, the sound just played may come back that much later.
    const std::int64_t reach = static_cast<std::int64_t>(kEchoTail) + kMargin + kReverb +
                               (delay ? 0 : static_cast<std::int64_t>(kEchoLongestDelay));
    b.echo = (delay ? fed : now) - last_sound < reach;
    b.in_e = energy(in, kEchoFrame);
    if (b.echo) echo_level = std::max(echo_level * kEchoLevelDecay, b.in_e);
    if (b.echo) {
      if (window.empty()) window_at = mic_at;
      window.insert(window.end(), in, in + kEchoFrame);
      // A second's measure each half second: the first comes early.
      if (window.size() >= kDelayWindow) {
        measure_delay();
        window.erase(window.begin(), window.begin() + kDelayWindow / 2);
        window_at += kDelayWindow / 2;
      }
    } else {
      window.clear();
    }
    if (const std::uint64_t now_cuts = playback_cuts(*reference); now_cuts != cuts || !b.echo) {
      cuts = now_cuts;
      lost_blocks = 0;
    }
    const bool heard_now = delay && energy(ref, kEchoFrame) >= kLoudReference;
    if (heard_now) {
      if (quiet_frames >= kQuietBeforeNewSound) {
        proven = false;
        new_in = new_out = 0;
        new_blocks = 0;
      }
      quiet_frames = 0;
    } else {
      ++quiet_frames;
    }
    if (delay && b.echo) {
      speex_echo_cancellation(echo, in, ref, out);
      speex_preprocess_run(pre, out);
      b.out_e = energy(out, kEchoFrame);
      if (b.in_e >= kLoudEchoBlock) {
        erle_in = erle_in * kErleDecay + b.in_e;
        erle_out = erle_out * kErleDecay + b.out_e;
        const double residue = loud_blocks >= kLeastLoudBlocks
                                   ? std::min(b.out_e, kMostResidueRise * usual_share() * b.in_e)
                                   : b.out_e;
        residue_in = residue_in * kErleDecay + b.in_e;
        residue_out = residue_out * kErleDecay + residue;
        ++loud_blocks;
        if (!proven) {
          new_in += b.in_e;
          new_out += b.out_e;
          proven = ++new_blocks >= kLeastLoudBlocks && new_out <= kConvergedShare * new_in;
        }
        if (!converged && loud_blocks >= kLeastLoudBlocks &&
            erle_out <= kConvergedShare * erle_in) {
          converged = proven = true;
          lost_blocks = 0;
        } else if (converged && heard_now) {
          lost_blocks = erle_out > kLostShare * erle_in ? lost_blocks + 1 : 0;
          if (lost_blocks >= kLostBlocks) converged = false;
        }
      }
    } else {
      std::copy(in, in + kEchoFrame, out);
      b.out_e = b.in_e;
    }
    mic_at += kEchoFrame;
  }

  void process(Pcm16& chunk) {
    in_fifo.insert(in_fifo.end(), chunk.begin(), chunk.end());
    while (in_fifo.size() >= kEchoFrame) {
      std::int16_t in[kEchoFrame], out[kEchoFrame];
      std::copy_n(in_fifo.begin(), kEchoFrame, in);
      in_fifo.erase(in_fifo.begin(), in_fifo.begin() + kEchoFrame);
      Block b;
      frame(in, out, b);
      out_fifo.insert(out_fifo.end(), out, out + kEchoFrame);
      out_blocks.push_back(b);
    }
    last.resize(chunk.size());
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      chunk[i] = out_fifo.front();
      out_fifo.pop_front();
      last[i] = out_blocks.front();
      if (++front_used == kEchoFrame) {
        out_blocks.pop_front();
        front_used = 0;
      }
    }
  }
};

Status echo_canceller_open(std::shared_ptr<PlaybackReference> reference,
                           std::shared_ptr<EchoCanceller>& out) {
  if (!reference) return Status::Error("echo canceller: no playback reference");
  auto c = std::make_shared<EchoCanceller>();
  c->reference = std::move(reference);
  c->echo = speex_echo_state_init(static_cast<int>(kEchoFrame), static_cast<int>(kEchoTail));
  c->pre = speex_preprocess_state_init(static_cast<int>(kEchoFrame), kPcmRate);
  if (!c->echo || !c->pre) return Status::Error("echo canceller: out of memory");
  int rate = kPcmRate;
  speex_echo_ctl(c->echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  // The preprocessor takes away what the filter left of the echo.
  speex_preprocess_ctl(c->pre, SPEEX_PREPROCESS_SET_ECHO_STATE, c->echo);
  c->restart();
  out = std::move(c);
  return Status::Ok();
}

void echo_canceller_restart(EchoCanceller& c) { c.restart(); }

void echo_canceller_process(EchoCanceller& c, Pcm16& chunk) { c.process(chunk); }

bool echo_canceller_cancels(const EchoCanceller& c) { return c.delay && c.converged && c.proven; }

bool echo_canceller_only_echo(const EchoCanceller& c, std::size_t begin, std::size_t count) {
  double in_e = 0, out_e = 0;
  bool echo = false;
  for (std::size_t i = begin; i < begin + count && i < c.last.size(); ++i) {
    echo = echo || c.last[i].echo;
    in_e += c.last[i].in_e;
    out_e += c.last[i].out_e;
  }
  // Each sample carried its whole frame's energies.
  in_e /= kEchoFrame;
  out_e /= kEchoFrame;
  // What the canceller leaves of MERU varies from frame to frame about its
  // running share: a voice stands well above that.
  const double share =
      std::min(kMostResidueShare, std::max(kResidueShare, kAboveUsual * c.usual_share()));
  // A room rings on in the pauses of MERU's speech, longer than the filter
  // reaches: a voice that barges in is about as loud as MERU's echo.
  const double echo_level = c.echo_level * static_cast<double>(count) / kEchoFrame;
  return echo && (out_e <= share * in_e || out_e < kVoiceOverEcho * echo_level);
}

std::size_t echo_canceller_delay(const EchoCanceller& c) {
  return c.delay ? static_cast<std::size_t>(std::llround(*c.delay)) : 0;
}
