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
  CaptureDevices devices;
  std::string chosen;  // the device asked for; empty: the default one
  MicNewsFn news;
  unsigned dev = 0;
  bool own_subsystem = false;  // we started SDL audio, so we stop it
  // The reading thread's own: what was last said about the device, so each
  // change is told once.
  bool said_missing = false;
  bool lost = false;  // the device went away while open and is not back yet

  // Filled by SDL's audio thread through on_audio, emptied by read.
  std::mutex mu;
  std::condition_variable arrived;
  std::deque<std::int16_t> queued;  // guarded by mu

  // The callback points at this record: the device never outlives it.
  ~SdlMic() {
    if (dev != 0) devices.close(dev);
  }

  void tell(MicNews::Kind kind) const {
    if (news) news({kind, chosen});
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

void close_device(SdlMic& m) {
  if (m.dev != 0) m.devices.close(m.dev);
  m.dev = 0;
  std::lock_guard<std::mutex> lock(m.mu);
  m.queued.clear();
}

void close_mic(SdlMic& m) {
  close_device(m);
  if (m.own_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m.own_subsystem = false;
}

bool listed(const SdlMic& m) {
  const std::vector<std::string> names = m.devices.names();
  return m.chosen.empty() ? !names.empty()
                          : std::find(names.begin(), names.end(), m.chosen) != names.end();
}

// Opens the chosen device, or the default one when the chosen name is not
// listed (said once, until it is listed again).
Status open_device(SdlMic& m) {
  const bool there = m.chosen.empty() || listed(m);
  if (!there && !m.said_missing) m.tell(MicNews::Missing);
  m.said_missing = !there;
  const std::string name = there ? m.chosen : "";
  std::string error;
  m.dev = m.devices.open(name, on_audio, &m, error);
  if (m.dev == 0)
    return Status::Error("microphone: cannot open the " +
                         (name.empty() ? std::string("default recording device")
                                       : "recording device \"" + name + "\"") +
                         ": " + error);
  return Status::Ok();
}

Status open_mic(SdlMic& m) {
  close_mic(m);
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_error("SDL audio");
    m.own_subsystem = true;
  }
  m.lost = false;
  if (Status s = open_device(m); !s) {
    close_mic(m);
    return s;
  }
  return Status::Ok();
}

// While the device is away: one chunk of silence, at the pace it would have
// been recorded, unless the device is listed again and opens (then it
// records from here on).
Status read_while_lost(SdlMic& m, Pcm16& chunk, std::size_t count) {
  {
    std::unique_lock<std::mutex> lock(m.mu);
    m.arrived.wait_for(lock, std::chrono::microseconds(count * 1000000 / kPcmRate));
  }
  if (listed(m) && open_device(m)) {
    m.lost = false;
    m.tell(MicNews::Back);
    return Status::Ok();
  }
  close_device(m);
  std::fill(chunk.begin(), chunk.end(), 0);
  return Status::Ok();
}

Status read_mic(SdlMic& m, Pcm16& chunk, std::size_t count) {
  chunk.resize(count);
  if (m.lost) {
    Status s = read_while_lost(m, chunk, count);
    if (m.lost) return s;
  }
  if (m.dev == 0) return Status::Error("microphone: not open");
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
    if (!m.devices.running(m.dev)) {
      // Unplugged: SDL has closed its side. Silence stands in for it until
      // it is back.
      lock.unlock();
      close_device(m);
      m.lost = true;
      m.tell(MicNews::Lost);
      std::fill(chunk.begin(), chunk.end(), 0);
      return Status::Ok();
    }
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

std::vector<std::string> audio_device_names(bool capture) {
  const bool started = !SDL_WasInit(SDL_INIT_AUDIO);
  if (started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {};
  std::vector<std::string> names;
  const int n = SDL_GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < n; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0)) names.emplace_back(name);
  if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

CaptureDevices sdl_capture_devices() {
  CaptureDevices d;
  d.names = [] { return audio_device_names(true); };
  d.open = [](const std::string& name, void (*callback)(void*, unsigned char*, int), void* userdata,
              std::string& error) -> unsigned {
    SDL_AudioSpec want{};
    want.freq = kPcmRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    // One period is one chunk of the energy cutter: a capture's read is one hand-over.
    want.samples = static_cast<Uint16>(kEnergyChunk);
    want.callback = callback;
    want.userdata = userdata;
    SDL_AudioSpec got{};
    // No changes allowed: SDL converts whatever the device does into 16 kHz mono S16.
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &got, 0);
    if (dev == 0) {
      error = SDL_GetError();
      return 0;
    }
    SDL_PauseAudioDevice(dev, 0);
    return dev;
  };
  d.running = [](unsigned dev) { return SDL_GetAudioDeviceStatus(dev) != SDL_AUDIO_STOPPED; };
  d.close = [](unsigned dev) { SDL_CloseAudioDevice(dev); };
  return d;
}

Microphone sdl_microphone(const std::string& device, MicNewsFn news, CaptureDevices devices) {
  auto m = std::make_shared<SdlMic>();
  m->devices = std::move(devices);
  m->chosen = device;
  m->news = std::move(news);
  // A name that is not there is said at once, not at the first capture.
  if (!m->chosen.empty() && !listed(*m)) {
    m->tell(MicNews::Missing);
    m->said_missing = true;
  }
  Microphone mic;
  mic.open = [m] { return open_mic(*m); };
  mic.read = [m](Pcm16& chunk, std::size_t count) { return read_mic(*m, chunk, count); };
  mic.discard = [m] { discard_mic(*m); };
  mic.close = [m] { close_mic(*m); };
  return mic;
}
