#include "speech/microphone.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "speech/energy_cutter.h"

namespace {

// A real device delivers a chunk every 64 ms; this long without a single
// sample means it is gone (unplugged, or a driver that never starts).
constexpr auto kStall = std::chrono::seconds(5);
// While samples are late, the device's state is looked at this often.
constexpr auto kStateCheck = std::chrono::milliseconds(250);
// Recorded audio nobody has read yet is kept up to this much; older audio
// is dropped, so a reader that stalls cannot make the queue grow.
constexpr std::size_t kMaxQueued = 30 * kPcmRate;

struct SdlMic {
  SDL_AudioDeviceID dev = 0;
  bool own_subsystem = false;  // we started SDL audio, so we stop it

  // Filled by SDL's audio thread through on_audio, emptied by read.
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<std::int16_t> queued;  // guarded by mu

  // The callback points at this record: the device never outlives it.
  ~SdlMic() {
    if (dev != 0) SDL_CloseAudioDevice(dev);
  }
};

Status sdl_error(const std::string& what) {
  return Status::Error("microphone: " + what + ": " + SDL_GetError());
}

// Runs on SDL's audio thread for every period the device records: the
// reader wakes as soon as samples are there, never on a timer.
void on_audio(void* udata, Uint8* stream, int len) {
  auto* m = static_cast<SdlMic*>(udata);
  const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
  const std::size_t n = static_cast<std::size_t>(len) / sizeof(std::int16_t);
  {
    std::lock_guard<std::mutex> lock(m->mu);
    m->queued.insert(m->queued.end(), samples, samples + n);
    if (m->queued.size() > kMaxQueued)
      m->queued.erase(m->queued.begin(), m->queued.begin() + static_cast<std::ptrdiff_t>(
                                                                 m->queued.size() - kMaxQueued));
  }
  m->arrived.notify_one();
}

void close_mic(SdlMic& m) {
  if (m.dev != 0) SDL_CloseAudioDevice(m.dev);
  m.dev = 0;
  if (m.own_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m.own_subsystem = false;
  std::lock_guard<std::mutex> lock(m.mu);
  m.queued.clear();
}

Status open_mic(SdlMic& m) {
  close_mic(m);
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_error("SDL audio");
    m.own_subsystem = true;
  }
  SDL_AudioSpec want{};
  want.freq = kPcmRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  // One period is one chunk of the energy cutter: a capture's read is one hand-over.
  want.samples = static_cast<Uint16>(kEnergyChunk);
  want.callback = on_audio;
  want.userdata = &m;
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
  std::unique_lock<std::mutex> lock(m.mu);
  auto last_data = std::chrono::steady_clock::now();
  std::size_t seen = m.queued.size();
  while (m.queued.size() < count) {
    m.arrived.wait_for(lock, kStateCheck);
    const auto now = std::chrono::steady_clock::now();
    if (m.queued.size() != seen) {
      seen = m.queued.size();
      last_data = now;
      continue;
    }
    if (SDL_GetAudioDeviceStatus(m.dev) == SDL_AUDIO_STOPPED)
      return Status::Error("microphone: the recording device stopped");
    if (now - last_data > kStall)
      return Status::Error("microphone: no audio from the recording device for 5 s");
  }
  std::copy_n(m.queued.begin(), count, chunk.begin());
  m.queued.erase(m.queued.begin(), m.queued.begin() + static_cast<std::ptrdiff_t>(count));
  return Status::Ok();
}

void discard_mic(SdlMic& m) {
  std::lock_guard<std::mutex> lock(m.mu);
  m.queued.clear();
}

}  // namespace

Microphone sdl_microphone() {
  auto m = std::make_shared<SdlMic>();
  Microphone mic;
  mic.open = [m] { return open_mic(*m); };
  mic.read = [m](Pcm16& chunk, std::size_t count) { return read_mic(*m, chunk, count); };
  mic.discard = [m] { discard_mic(*m); };
  mic.close = [m] { close_mic(*m); };
  return mic;
}
