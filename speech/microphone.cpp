#include "speech/microphone.h"

#include <SDL.h>

#include <algorithm>
#include <memory>

#include "speech/listener.h"

namespace {

// A real device delivers a chunk every 64 ms; this long without a single
// sample means it is gone (unplugged, or a driver that never starts).
constexpr Uint32 kStallMs = 5000;

struct SdlMic {
  SDL_AudioDeviceID dev = 0;
  bool own_subsystem = false;  // we started SDL audio, so we stop it
};

Status sdl_error(const std::string& what) {
  return Status::Error("microphone: " + what + ": " + SDL_GetError());
}

void close_mic(SdlMic& m) {
  if (m.dev != 0) SDL_CloseAudioDevice(m.dev);
  m.dev = 0;
  if (m.own_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m.own_subsystem = false;
}

Status open_mic(SdlMic& m) {
  close_mic(m);
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_error("SDL audio");
    m.own_subsystem = true;
  }
  SDL_AudioSpec want{};
  want.freq = kListenRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(kListenChunk);
  want.callback = nullptr;  // queued: SDL_DequeueAudio
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts whatever the device does into 16 kHz mono S16.
  m.dev = SDL_OpenAudioDevice(nullptr, 1, &want, &got, 0);
  if (m.dev == 0) {
    Status s = sdl_error("cannot open the default recording device");
    close_mic(m);
    return s;
  }
  SDL_PauseAudioDevice(m.dev, 0);
  return Status::Ok();
}

Status read_mic(SdlMic& m, Pcm16& chunk, std::size_t count) {
  if (m.dev == 0) return Status::Error("microphone: not open");
  chunk.resize(count);
  std::size_t have = 0;
  Uint32 last_data = SDL_GetTicks();
  while (have < count) {
    if (SDL_GetAudioDeviceStatus(m.dev) == SDL_AUDIO_STOPPED)
      return Status::Error("microphone: the recording device stopped");
    const Uint32 got = SDL_DequeueAudio(m.dev, chunk.data() + have,
                                        static_cast<Uint32>((count - have) * sizeof(std::int16_t)));
    have += got / sizeof(std::int16_t);
    if (have >= count) break;
    const Uint32 now = SDL_GetTicks();
    if (got > 0) last_data = now;
    if (now - last_data > kStallMs)
      return Status::Error("microphone: no audio from the recording device for 5 s");
    // Sleep about as long as the missing samples take to arrive.
    const Uint32 missing_ms = static_cast<Uint32>((count - have) * 1000 / kListenRate);
    SDL_Delay(std::clamp<Uint32>(missing_ms / 2, 2, 32));
  }
  return Status::Ok();
}

}  // namespace

Microphone sdl_microphone() {
  auto m = std::make_shared<SdlMic>();
  Microphone mic;
  mic.open = [m] { return open_mic(*m); };
  mic.read = [m](Pcm16& chunk, std::size_t count) { return read_mic(*m, chunk, count); };
  mic.discard = [m] {
    if (m->dev != 0) SDL_ClearQueuedAudio(m->dev);
  };
  mic.close = [m] { close_mic(*m); };
  return mic;
}
