#include "speech/pcm_player.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

struct PcmPlayer {
  std::mutex mu;
  std::condition_variable cv;
  SDL_AudioStream* stream = nullptr;  // our samples in, the mixer's format out; guarded by mu
  Uint8 silence = 0;                  // the mixer format's silent byte
  bool finished = false;              // no more samples follow; guarded by mu
  bool ended = false;                 // everything has been played; guarded by mu
  bool hooked = false;                // touched by the owning thread only

  ~PcmPlayer() {
    pcm_player_stop(*this);
    if (stream) SDL_FreeAudioStream(stream);
  }
};

namespace {

// Runs on the mixer's audio thread with the device locked, before the
// channels (the chime) are mixed on top of what it writes.
void play_hook(void* udata, Uint8* out, int len) {
  auto* p = static_cast<PcmPlayer*>(udata);
  std::lock_guard<std::mutex> lock(p->mu);
  int got = SDL_AudioStreamGet(p->stream, out, len);
  if (got < 0) got = 0;
  if (got < len) std::memset(out + got, p->silence, static_cast<std::size_t>(len - got));
  // The device took the last samples in the call before this one: they are
  // being heard now, and nothing is left.
  if (got == 0 && p->finished && !p->ended) {
    p->ended = true;
    p->cv.notify_all();
  }
}

}  // namespace

Status pcm_player_start(int rate, std::shared_ptr<PcmPlayer>& out) {
  int mix_rate = 0, mix_channels = 0;
  Uint16 mix_format = 0;
  if (Mix_QuerySpec(&mix_rate, &mix_format, &mix_channels) == 0)
    return Status::Error("no audio output (the mixer is not open)");
  auto p = std::make_shared<PcmPlayer>();
  p->stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, mix_format,
                                 static_cast<Uint8>(mix_channels), mix_rate);
  if (!p->stream) return Status::Error(std::string("speech playback: ") + SDL_GetError());
  p->silence =
      mix_format == AUDIO_U8 || mix_format == AUDIO_U16LSB || mix_format == AUDIO_U16MSB ? 0x80 : 0;
  Mix_HookMusic(play_hook, p.get());
  p->hooked = true;
  out = std::move(p);
  return Status::Ok();
}

void pcm_player_feed(PcmPlayer& p, const std::int16_t* samples, std::size_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.finished) return;
  SDL_AudioStreamPut(p.stream, samples, static_cast<int>(count * sizeof(std::int16_t)));
}

void pcm_player_finish(PcmPlayer& p) {
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.finished) return;
  // A converting stream holds back a few samples for its filter until told
  // that nothing follows.
  SDL_AudioStreamFlush(p.stream);
  p.finished = true;
}

bool pcm_player_wait(PcmPlayer& p, double seconds) {
  std::unique_lock<std::mutex> lock(p.mu);
  return p.cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return p.ended; });
}

void pcm_player_stop(PcmPlayer& p) {
  if (!p.hooked) return;
  // Not under p.mu: the hook takes it while the mixer holds the device
  // lock, and unhooking takes the device lock.
  Mix_HookMusic(nullptr, nullptr);
  p.hooked = false;
  std::lock_guard<std::mutex> lock(p.mu);
  p.finished = true;
  p.ended = true;
  p.cv.notify_all();
}

void SilenceTrim::feed(const std::int16_t* samples, std::size_t count,
                       std::vector<std::int16_t>& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int16_t v = samples[i];
    if (v > threshold_ || v < -threshold_) {
      // Sound: the quiet held before it is played, but of the lead-in only
      // the part just before the onset.
      const std::size_t skip = !started_ && held_.size() > keep_ ? held_.size() - keep_ : 0;
      out.insert(out.end(), held_.begin() + static_cast<std::ptrdiff_t>(skip), held_.end());
      held_.clear();
      out.push_back(v);
      started_ = true;
    } else {
      held_.push_back(v);
      // Before the first sound only the last `keep_` quiet samples matter.
      if (!started_ && held_.size() > 2 * keep_ + 1024)
        held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(keep_));
    }
  }
}

void SilenceTrim::finish(std::vector<std::int16_t>& out) {
  if (started_)
    out.insert(out.end(), held_.begin(),
               held_.begin() + static_cast<std::ptrdiff_t>(std::min(keep_, held_.size())));
  held_.clear();
}
