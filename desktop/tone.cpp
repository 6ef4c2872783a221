#include "desktop/tone.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/stop_request.h"

namespace {

constexpr double kAmplitude = 0.5;  // of full scale
constexpr double kRampS = 0.005;    // fade in and out, so the tone starts and ends without a click

Status mixer_error(const std::string& what) {
  return Status::Error("play_tone: " + what + ": " + Mix_GetError());
}

}  // namespace

Status play_sine(int frequency_hz, int duration_ms) {
  if (frequency_hz <= 0 || duration_ms <= 0)
    return Status::Error("play_tone " + std::to_string(frequency_hz) + " Hz " +
                         std::to_string(duration_ms) +
                         " ms: frequency and length must be positive");
  int rate = 0, channels = 0;
  Uint16 format = 0;
  // Without a sound output nothing waits for a tone nobody can hear; the
  // window and the console say already that no sound plays.
  if (Mix_QuerySpec(&rate, &format, &channels) == 0) return Status::Ok();

  const std::size_t frames = std::size_t(rate) * std::size_t(duration_ms) / 1000;
  const double ramp = kRampS * rate;
  std::vector<float> wave(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = std::min({1.0, (i + 1) / ramp, (frames - i) / ramp});
    float v =
        float(kAmplitude * gain * std::sin(2 * std::numbers::pi * frequency_hz * double(i) / rate));
    for (int c = 0; c < channels; ++c) wave[i * channels + c] = v;
  }

  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, Uint8(channels), rate, format, Uint8(channels), rate) <
      0)
    return Status::Error(std::string("play_tone: ") + SDL_GetError());
  cvt.len = int(wave.size() * sizeof(float));
  std::vector<Uint8> buffer(std::size_t(cvt.len) * std::max(1, cvt.len_mult));
  std::copy_n(reinterpret_cast<const Uint8*>(wave.data()), cvt.len, buffer.data());
  cvt.buf = buffer.data();
  if (!cvt.needed)
    cvt.len_cvt = cvt.len;  // already the mixer's format; SDL leaves len_cvt unset then
  else if (SDL_ConvertAudio(&cvt) != 0)
    return Status::Error(std::string("play_tone: ") + SDL_GetError());

  Mix_Chunk* chunk = Mix_QuickLoad_RAW(buffer.data(), Uint32(cvt.len_cvt));
  if (!chunk) return mixer_error("cannot make the tone");
  int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) {
    Mix_FreeChunk(chunk);
    return mixer_error("cannot play the tone");
  }
  // The tone's length, then what the device still holds, bounded in case it
  // stalls: two seconds more at most.
  bool stopped = sleep_unless_stopped(duration_ms / 1000.0);
  for (int tail = 0; !stopped && Mix_Playing(channel) && tail < 200; ++tail)
    stopped = sleep_unless_stopped(0.01);
  Mix_HaltChannel(channel);
  Mix_FreeChunk(chunk);  // the samples stay ours: QuickLoad does not copy them
  return Status::Ok();
}
