// The energy cutter over synthetic chunks: silence, tone bursts, blips and
// pauses, with every bound counted in audio time.
#include "speech/energy_cutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr double kChunkS = 1024.0 / 16000.0;

// A signal described as segments of (seconds, amplitude of a 440 Hz square
// wave; 0 = silence). A square wave is loud from its first sample to its last.
struct Segment {
  double seconds;
  double amplitude;
};

Pcm16 signal(const std::vector<Segment>& segments) {
  Pcm16 out;
  for (const Segment& s : segments) {
    const std::size_t n = static_cast<std::size_t>(s.seconds * 16000);
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(static_cast<std::int16_t>(
          std::sin(2 * M_PI * 440 * static_cast<double>(i) / 16000) >= 0 ? s.amplitude
                                                                         : -s.amplitude));
  }
  return out;
}

struct Outcome {
  std::optional<Pcm16> phrase;  // none: the wait bound passed
  std::size_t chunks_read = 0;
};

// Drives the cutter the way a capture does; past the end of `audio` the
// microphone hears silence.
Outcome listen(EnergyCutter& l, const Pcm16& audio, std::size_t max_chunks = 100000) {
  Outcome o;
  while (!energy_cutter_expired(l) && o.chunks_read < max_chunks) {
    Pcm16 chunk(kEnergyChunk, 0);
    const std::size_t at = o.chunks_read * kEnergyChunk;
    for (std::size_t i = 0; i < kEnergyChunk && at + i < audio.size(); ++i)
      chunk[i] = audio[at + i];
    ++o.chunks_read;
    if (energy_cutter_feed(l, chunk) == EnergyStep::Utterance) {
      o.phrase = energy_cutter_take(l);
      return o;
    }
  }
  return o;
}

// Index of the first sample louder than `level`, or npos.
std::size_t first_loud(const Pcm16& a, int level = 100) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i]) > level) return i;
  return std::string::npos;
}
std::size_t last_loud(const Pcm16& a, int level = 100) {
  for (std::size_t i = a.size(); i-- > 0;)
    if (std::abs(a[i]) > level) return i;
  return std::string::npos;
}

TEST(EnergyCutter, EnergyIsTheRmsOfAChunk) {
  EXPECT_DOUBLE_EQ(chunk_energy(Pcm16(1024, 0)), 0);
  EXPECT_DOUBLE_EQ(chunk_energy(Pcm16(1024, -500)), 500);
  Pcm16 square(1024);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 1000 : -1000;
  EXPECT_DOUBLE_EQ(chunk_energy(square), 1000);
}

TEST(EnergyCutter, ThresholdAdaptsTowardsOneAndAHalfTimesTheRoom) {
  const double d = std::pow(0.15, kChunkS);
  EXPECT_DOUBLE_EQ(adapt_threshold(300, 100, kChunkS), 300 * d + 150 * (1 - d));
  // A full second of quiet chunks keeps 15 % of the old threshold.
  double thr = 300;
  for (int i = 0; i < 125; ++i) thr = adapt_threshold(thr, 0, 0.008);
  EXPECT_NEAR(thr, 300 * 0.15, 1e-9);
}

TEST(EnergyCutter, CalibrationCoversHalfASecondAndFollowsTheRoom) {
  EXPECT_EQ(calibration_chunks(), 8u);  // 8 x 64 ms
  EnergyCutter l = energy_cutter_start({10, 10, 0.8});
  const Pcm16 hum(kEnergyChunk, 400);  // a room louder than the start threshold
  for (std::size_t i = 0; i < calibration_chunks(); ++i) energy_cutter_calibrate(l, hum);
  const double d8 = std::pow(0.15, 8 * kChunkS);
  EXPECT_NEAR(l.threshold, 300 * d8 + 600 * (1 - d8), 1e-6);
  EXPECT_GT(l.threshold, 400);  // so the hum itself is not taken for speech
}

TEST(EnergyCutter, SilenceEndsAtTheWaitBoundCountedInAudio) {
  EnergyCutter l = energy_cutter_start({10, 10, 0.8});
  Outcome o = listen(l, Pcm16(16000 * 12, 0));
  EXPECT_FALSE(o.phrase);
  EXPECT_EQ(o.chunks_read, 156u);  // 156 x 64 ms = 9.984 s; one more would pass 10 s
  EXPECT_LE(o.chunks_read * kChunkS, 10.0);
}

TEST(EnergyCutter, ToneBurstIsAPhraseWithHalfASecondBeforeIt) {
  EnergyCutter l = energy_cutter_start({10, 10, 0.8});
  const Pcm16 audio = signal({{2.0, 0}, {1.0, 8000}, {3.0, 0}});
  Outcome o = listen(l, audio);
  ASSERT_TRUE(o.phrase);
  const Pcm16& p = *o.phrase;
  // The burst begins at sample 32000, inside chunk 31 (at 31744); 0.5 s of
  // audio before that chunk is kept.
  const std::size_t trigger = 31 * kEnergyChunk;
  EXPECT_EQ(first_loud(p), 32000 - (trigger - 8000));
  EXPECT_EQ(last_loud(p) - first_loud(p), 15999u);
  // Quiet after the last loud chunk (47104 to 48128, the burst ends at
  // 48000) is cut to 0.5 s.
  EXPECT_EQ(p.size() - (last_loud(p) + 1), (48128u - 48000u) + 8000u);
  // The phrase ended after 0.8 s of quiet chunks, not at the end of the audio.
  EXPECT_NEAR(o.chunks_read * kChunkS, 3.0 + 0.8, 2 * kChunkS);
}

TEST(EnergyCutter, PausesShorterThanTheSettingStayInsideThePhrase) {
  for (double pause_s : {0.5, 0.8, 1.5}) {
    EnergyCutter l = energy_cutter_start({10, 10, pause_s});
    // A gap of 0.4 s is shorter than every pause setting here.
    const Pcm16 audio = signal({{1.0, 0}, {0.6, 6000}, {0.4, 0}, {0.6, 6000}, {4.0, 0}});
    Outcome o = listen(l, audio);
    ASSERT_TRUE(o.phrase) << pause_s;
    EXPECT_NEAR(static_cast<double>(last_loud(*o.phrase) - first_loud(*o.phrase)) / 16000, 1.6,
                0.01)
        << pause_s;
    EXPECT_NEAR(o.chunks_read * kChunkS, 2.6 + pause_s, 2 * kChunkS) << pause_s;
  }
}

TEST(EnergyCutter, ShortBlipIsDroppedAndTheWaitBoundKeepsCounting) {
  {  // a blip, then nothing: no phrase, and the bound is the same 10 s of audio
    EnergyCutter l = energy_cutter_start({10, 10, 0.8});
    Outcome o = listen(l, signal({{1.0, 0}, {0.15, 9000}, {12.0, 0}}));
    EXPECT_FALSE(o.phrase);
    EXPECT_EQ(o.chunks_read, 156u);
  }
  {  // a blip, then speech: the phrase is the speech
    EnergyCutter l = energy_cutter_start({10, 10, 0.8});
    Outcome o = listen(l, signal({{1.0, 0}, {0.15, 9000}, {2.0, 0}, {1.0, 7000}, {3.0, 0}}));
    ASSERT_TRUE(o.phrase);
    EXPECT_NEAR(static_cast<double>(last_loud(*o.phrase) - first_loud(*o.phrase)) / 16000, 1.0,
                0.01);
  }
  {  // sound just over 0.3 s is kept
    EnergyCutter l = energy_cutter_start({10, 10, 0.8});
    Outcome o = listen(l, signal({{1.0, 0}, {0.34, 9000}, {3.0, 0}}));
    EXPECT_TRUE(o.phrase);
  }
}

TEST(EnergyCutter, PhraseStopsAtItsBound) {
  EnergyCutter l = energy_cutter_start({10, 10, 0.8});
  Outcome o = listen(l, signal({{1.0, 0}, {15.0, 6000}}));
  ASSERT_TRUE(o.phrase);
  const std::size_t sound = o.phrase->size() - first_loud(*o.phrase);
  EXPECT_LE(sound, 10u * 16000);
  EXPECT_GT(sound, 10u * 16000 - 2 * kEnergyChunk);
}

TEST(EnergyCutter, FreeListenHasNoBounds) {
  EnergyCutter l = energy_cutter_start({0, 0, 0.8});
  // A minute of silence, then a phrase of 20 s: heard whole.
  Outcome o = listen(l, signal({{60.0, 0}, {20.0, 5000}, {2.0, 0}}));
  ASSERT_TRUE(o.phrase);
  EXPECT_NEAR(static_cast<double>(last_loud(*o.phrase) - first_loud(*o.phrase)) / 16000, 20.0,
              0.01);
}

TEST(EnergyCutter, RoomNoiseRaisesTheThresholdWhileWaiting) {
  // Steady hum at 350 is over the start threshold: the first chunk counts as
  // sound but the hum never ends, so the cutter needs calibration to cope.
  EnergyCutter calibrated = energy_cutter_start({10, 10, 0.8});
  for (std::size_t i = 0; i < calibration_chunks(); ++i)
    energy_cutter_calibrate(calibrated, Pcm16(kEnergyChunk, 350));
  Pcm16 hum(16000 * 12, 350);
  Outcome o = listen(calibrated, hum);
  EXPECT_FALSE(o.phrase);
  // Speech well over the hum is still heard.
  EnergyCutter l2 = energy_cutter_start({10, 10, 0.8});
  for (std::size_t i = 0; i < calibration_chunks(); ++i)
    energy_cutter_calibrate(l2, Pcm16(kEnergyChunk, 350));
  Pcm16 audio(16000 * 2, 350);
  Pcm16 speech = signal({{1.0, 6000}});
  audio.insert(audio.end(), speech.begin(), speech.end());
  audio.insert(audio.end(), 16000 * 3, 350);
  EXPECT_TRUE(listen(l2, audio).phrase);
}

}  // namespace
