// The tone through SDL's disk audio driver: the samples written to the
// output file are measured for length and frequency.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/state.h"
#include "desktop/desktop.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Format {
  int rate;
  Uint16 format;
  int channels;
};

// The first channel of the file's samples, as floats in [-1, 1].
std::vector<float> first_channel(const fs::path& file, const Format& f) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
  std::vector<float> out;
  if (f.format == AUDIO_S16SYS) {
    // Steps by whole frames, 2 bytes for mono, and ignores an incomplete frame at the end.
    for (std::size_t i = 0; i + 2 * f.channels <= raw.size(); i += 2 * f.channels) {
      std::int16_t v;
      std::memcpy(&v, &raw[i], 2);
      out.push_back(v / 32768.0f);
    }
  } else {
    // Whatever is not 16-bit is read as 32-bit float, so another sample format needs its own
    // branch. A stereo frame is 8 bytes, of which the first 4 are kept.
    for (std::size_t i = 0; i + 4 * f.channels <= raw.size(); i += 4 * f.channels) {
      float v;
      std::memcpy(&v, &raw[i], 4);
      out.push_back(v);
    }
  }
  return out;
}

class Tone : public ::testing::TestWithParam<Format> {};

TEST_P(Tone, SoundsHalfASecondOfThousandHertzAndReturnsAfterIt) {
  const Format f = GetParam();
  const TempDir tmp("meru-tone");
  const fs::path file = tmp.path / "tone.raw";
  // SDL reads these variables when it opens audio, so they must be set before SDL_Init.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  unsetenv("DISPLAY");
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  // The final 0 allows no change of format, so the file holds samples laid out as f describes.
  ASSERT_EQ(Mix_OpenAudioDevice(f.rate, f.format, f.channels, 1024, nullptr, 0), 0)
      << Mix_GetError();
  AppState st;
  (void)desktop_init(desktop_settings(st.settings),
                     st.desk);  // no display here: the tone needs none

  auto start = std::chrono::steady_clock::now();
  Status s = st.desk.play_tone(1000, 500);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(s.ok()) << s.message;
  EXPECT_GE(took, std::chrono::milliseconds(400));
  pause(st.desk, 0.2);  // let the device write out the last buffers
  desktop_shutdown(st.desk);
  Mix_CloseAudio();
  SDL_Quit();

  std::vector<float> samples = first_channel(file, f);
  // With no loud sample, first stays at the end and last at 0, so the check below fails before a
  // length is computed from them.
  std::size_t first = samples.size(), last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > 0.05f) {
      first = std::min(first, i);
      last = i;
    }
  ASSERT_LT(first, last) << "no tone in the output";
  // Both ends count, hence the + 1: at 22050 samples a second, half a second is 11025 samples.
  double seconds = double(last - first + 1) / f.rate;
  EXPECT_NEAR(seconds, 0.5, 0.03);
  int crossings = 0;
  // A plain tone changes sign twice per cycle: 1000 Hz over 0.5 s gives about 1000 crossings, and
  // 1000 / 2 / 0.5 is 1000 again.
  for (std::size_t i = first + 1; i <= last; ++i)
    crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  EXPECT_NEAR(crossings / 2.0 / seconds, 1000, 20);
}

// One format for each branch of first_channel, one mono and one stereo.
INSTANTIATE_TEST_SUITE_P(MixerFormats, Tone,
                         ::testing::Values(Format{22050, AUDIO_S16SYS, 1},
                                           Format{44100, AUDIO_F32SYS, 2}));

TEST(ToneWithoutMixer, GoesOnAtOnceAsIfItHadSounded) {
  // No sound output: the step succeeds and nothing waits for a tone nobody
  // hears (a minute's wait would outlast the test's time-out).
  unsetenv("DISPLAY");
  AppState st;
  (void)desktop_init(desktop_settings(st.settings),
                     st.desk);  // no display here: the tone needs none
  Status s = st.desk.play_tone(1000, 60000);
  EXPECT_TRUE(s.ok()) << s.message;
  // Arguments are still checked.
  EXPECT_FALSE(st.desk.play_tone(0, 500).ok());
}

}  // namespace
