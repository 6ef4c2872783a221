#include "speech/sound_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/playback_reference.h"
#include "speech/speaker.h"

struct SoundOutput {
  std::mutex mixer;           // held while the mixer opens or closes, and by sound_output_playing
  std::string chime_wav;      // "py.wav" as read at start-up
  bool open = false;          // the mixer is open on a device
  bool chime_failed = false;  // the chime did not load once: not tried again
  std::chrono::steady_clock::time_point next_try;  // while closed: when to try again
};

namespace {

using Clock = std::chrono::steady_clock;

// The device that audio.speaker names while SDL lists it, else the default.
const char* chosen_device(const Settings& s) {
  return !s.speaker.empty() && playback_device_listed(s.speaker) ? s.speaker.c_str() : nullptr;
}

// Opens the mixer and loads the chime on it; on failure the mixer stays
// closed and `why` says what SDL said.
bool open_mixer(AppState& st, SoundOutput& out, std::string& why) {
  std::lock_guard<std::mutex> lock(out.mixer);
  if (Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, kMixChannels, 1024, chosen_device(st.settings),
                          0) != 0) {
    why = std::string("Mix_OpenAudio: ") + Mix_GetError();
    return false;
  }
  out.open = true;
  // The echo canceller's reference; without it, hands-free listening shuts
  // MERU's own sound out instead.
  if (!playback_reference_attach(st)) playback_reference_detach(st);
  if (!out.chime_failed && !out.chime_wav.empty()) {
    st.chime_sound = Mix_LoadWAV_RW(
        SDL_RWFromConstMem(out.chime_wav.data(), static_cast<int>(out.chime_wav.size())), 1);
    if (!st.chime_sound) {
      out.chime_failed = true;
      why = std::string("py.wav: ") + Mix_GetError();
    }
  }
  return true;
}

void close_mixer(AppState& st, SoundOutput& out) {
  if (!out.open) return;
  std::lock_guard<std::mutex> lock(out.mixer);
  Mix_HaltChannel(-1);
  if (st.chime_sound) Mix_FreeChunk(st.chime_sound);
  st.chime_sound = nullptr;
  playback_reference_detach(st);
  Mix_CloseAudio();
  out.open = false;
}

// No device: the line and the row, and the next try's time.
void report_missing(AppState& st, SoundOutput& out, const std::string& why) {
  out.next_try = Clock::now() + std::chrono::milliseconds(kSoundRetryMs);
  log_line("⚠️ 沒有聲音輸出（" + why + "）：說的話只寫在這裡，每 " +
           std::to_string(kSoundRetryMs / 1000) + " 秒再試一次");
  report_activity(st, {Activity::Kind::NoSound, why});
}

}  // namespace

bool playback_device_listed(const std::string& name) {
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i)
    if (const char* listed = SDL_GetAudioDeviceName(i, 0); listed && name == listed) return true;
  return false;
}

void sound_output_create(AppState& st) {
  if (!st.sound) st.sound = std::make_shared<SoundOutput>();
}

bool sound_output_playing(SoundOutput& out) {
  std::lock_guard<std::mutex> lock(out.mixer);
  return own_sound_playing();
}

Status sound_output_start(AppState& st, std::string chime_wav) {
  sound_output_create(st);
  SoundOutput* out = st.sound.get();
  out->chime_wav = std::move(chime_wav);
  const std::string& name = st.settings.speaker;
  if (!name.empty() && !playback_device_listed(name))
    log_line("⚠️ audio.speaker：沒有叫「" + name + "」的輸出裝置，用預設的裝置");
  std::string why;
  if (!open_mixer(st, *out, why)) {
    report_missing(st, *out, why);
    return Status::Ok();
  }
  // A chime the mixer cannot read is start-up's failure, as a missing one is.
  if (out->chime_failed) return Status::Error(why);
  return Status::Ok();
}

bool sound_output_open() {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  return Mix_QuerySpec(&rate, &format, &channels) != 0;
}

int sound_output_tick(AppState& st) {
  SoundOutput* out = st.sound.get();
  if (!out || out->open) return -1;
  const Clock::time_point now = Clock::now();
  if (now < out->next_try) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(out->next_try - now);
    return static_cast<int>(left.count());
  }
  std::string why;
  if (!open_mixer(st, *out, why)) {
    // Quietly: the line said once that it is tried again.
    out->next_try = now + std::chrono::milliseconds(kSoundRetryMs);
    return kSoundRetryMs;
  }
  if (!why.empty()) log_line("⚠️ " + why + "；沒有提示音");
  log_line("🔊 聲音輸出接上了");
  report_activity(st, {Activity::Kind::SoundBack});
  return -1;
}

void sound_output_lost(AppState& st) {
  SoundOutput* out = st.sound.get();
  if (!out || !out->open) return;
  close_mixer(st, *out);
  report_missing(st, *out, "輸出裝置不見了");
}

void sound_output_close(AppState& st) {
  // The listener may still hold st.sound; the mixer is closed for it too.
  if (SoundOutput* out = st.sound.get()) close_mixer(st, *out);
}
