/*
 * Taps the mixer's finished output through a post-mix hook, converts each period to mono at
 * kPcmRate and stores it in a ring indexed by a running sample number. The mixer's thread writes
 * while other threads read by number, all under one mutex. The same state carries the cut:
 * playback_cut raises a counter and, during an utterance, a mute flag that the next feed applies.
 * Attach after the mixer opens, and detach before the reference is released.
 */
#include "speech/playback_reference.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "core/state.h"

struct PlaybackReference {
  SDL_AudioStream* convert = nullptr;  // the mixer's format in, 16 kHz mono out
  std::mutex mu;                       // guards everything below
  std::vector<std::int16_t> ring = std::vector<std::int16_t>(kReferenceKeptSamples);
  // Total samples ever stored, never wrapped: sample n lives in slot n % ring.size().
  std::uint64_t written = 0;
  std::uint64_t cuts = 0;
  bool speaking = false;  // an utterance plays: a cut silences the output until it ends
  // Set only by a cut while speaking; the start and the end of an utterance both clear it.
  bool muted = false;

  ~PlaybackReference() {
    if (convert) SDL_FreeAudioStream(convert);
  }
};

namespace {

// Runs on the mixer's thread after each period has been mixed.
void post_mix(void* udata, Uint8* stream, int len) {
  playback_reference_feed(*static_cast<PlaybackReference*>(udata), stream, len);
}

}  // namespace

std::shared_ptr<PlaybackReference> playback_reference_make() {
  return std::make_shared<PlaybackReference>();
}

Status playback_reference_format(PlaybackReference& r, int rate, int channels) {
  // Built before the old converter is touched, so a failure leaves the previous format working.
  SDL_AudioStream* convert = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), rate,
                                                AUDIO_S16SYS, 1, kPcmRate);
  if (!convert) return Status::Error(std::string("playback reference: ") + SDL_GetError());
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.convert) SDL_FreeAudioStream(r.convert);
  r.convert = convert;
  return Status::Ok();
}

Status playback_reference_attach(AppState& st) {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (!st.playback) return Status::Ok();
  if (Mix_QuerySpec(&rate, &format, &channels) == 0)
    return Status::Error("playback reference: the mixer is not open");
  if (format != AUDIO_S16SYS || channels > 2)
    return Status::Error("playback reference: the mixer's format is not 16-bit mono or stereo");
  if (Status s = playback_reference_format(*st.playback, rate, channels); !s) return s;
  // The mixer keeps a bare pointer, not a share of ownership, so st.playback must outlive the
  // hook.
  Mix_SetPostMix(post_mix, st.playback.get());
  return Status::Ok();
}

void playback_reference_detach(AppState& st) {
  if (!st.playback) return;
  Mix_SetPostMix(nullptr, nullptr);
}

void playback_reference_feed(PlaybackReference& r, std::uint8_t* stream, int bytes) {
  std::lock_guard<std::mutex> lock(r.mu);
  // Muting comes before the conversion, so the ring records the silence the device really plays.
  if (r.muted) std::memset(stream, 0, static_cast<std::size_t>(bytes));
  if (!r.convert || SDL_AudioStreamPut(r.convert, stream, bytes) != 0) return;
  std::int16_t block[1024];
  for (;;) {
    const int got = SDL_AudioStreamGet(r.convert, block, sizeof block);
    if (got <= 0) break;
    const auto n = static_cast<std::size_t>(got) / sizeof(std::int16_t);
    for (std::size_t i = 0; i < n; ++i) r.ring[(r.written + i) % r.ring.size()] = block[i];
    r.written += n;
  }
}

std::uint64_t playback_reference_written(PlaybackReference& r) {
  std::lock_guard<std::mutex> lock(r.mu);
  return r.written;
}

void playback_reference_read(PlaybackReference& r, std::uint64_t from, std::size_t count,
                             std::int16_t* out) {
  std::lock_guard<std::mutex> lock(r.mu);
  // With 64000 slots and 70000 written, the oldest kept sample is 6000; sample 70000 will
  // overwrite its slot.
  const std::uint64_t oldest = r.written > r.ring.size() ? r.written - r.ring.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = from + i;
    out[i] = at >= oldest && at < r.written ? r.ring[at % r.ring.size()] : 0;
  }
}

std::uint64_t playback_speech_begins(PlaybackReference& r) {
  std::lock_guard<std::mutex> lock(r.mu);
  r.speaking = true;
  r.muted = false;
  // Read under the same lock that clears the mute, so any later cut makes the count differ.
  return r.cuts;
}

void playback_speech_ends(PlaybackReference& r) {
  std::lock_guard<std::mutex> lock(r.mu);
  r.speaking = false;
  r.muted = false;
}

void playback_cut(PlaybackReference& r) {
  {
    std::lock_guard<std::mutex> lock(r.mu);
    ++r.cuts;
    if (r.speaking) r.muted = true;
  }
  // Not under r.mu: halting takes the device lock, which the mixer holds
  // while it feeds us.
  int rate = 0, channels = 0;
  Uint16 format = 0;
  // Mix_QuerySpec gives 0 while no mixer is open, and then there is nothing to halt. Halting stops
  // channels only; sound from a music hook is silenced by the mute.
  if (Mix_QuerySpec(&rate, &format, &channels) != 0) Mix_HaltChannel(-1);
}

std::uint64_t playback_cuts(PlaybackReference& r) {
  std::lock_guard<std::mutex> lock(r.mu);
  return r.cuts;
}

bool playback_cut_since(PlaybackReference& r, std::uint64_t cuts) {
  std::lock_guard<std::mutex> lock(r.mu);
  return r.cuts != cuts;
}
