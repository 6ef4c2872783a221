#pragma once
// Streaming playback of synthesised speech on the mixer's music stream: the
// samples are played while the engine is still making the rest, so the first
// sound comes one device period after the first block instead of after the
// whole sentence, a file write and a decode.
//
// The mixer calls our hook from its audio thread; it takes what has been fed
// and plays silence while nothing is there. The end of an utterance is the
// first call of the hook after the last sample was handed to the device, so a
// waiter learns it from the mixer itself, never by polling.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/status.h"

struct PcmPlayer;

// Hooks a player for mono 16-bit samples at `rate` into the open mixer,
// converting to the mixer's format where it differs. Fails when the mixer
// is not open or the conversion is not possible. Only one player is hooked
// at a time; the speech output is its one user.
[[nodiscard]] Status pcm_player_start(int rate, std::shared_ptr<PcmPlayer>& out);

// Queues samples for playback; returns at once.
void pcm_player_feed(PcmPlayer& p, const std::int16_t* samples, std::size_t count);

// No more samples follow: once the queue has been played, the player ends.
void pcm_player_finish(PcmPlayer& p);

// Waits until every queued sample has been played after pcm_player_finish,
// or at most `seconds`. True when playback has ended.
bool pcm_player_wait(PcmPlayer& p, double seconds);

// Unhooks the player: the hook is never called again afterwards, and what
// was still queued is dropped. Safe to call twice; the last owner's release
// does it too.
void pcm_player_stop(PcmPlayer& p);

// Removes the quiet lead-in and tail that the speech engine puts around an
// utterance while the blocks stream through: quiet before the first sound is
// dropped, quiet after a sound is held back until louder samples follow it,
// and what is still held at the end is dropped. `keep` quiet samples stay
// next to the sound at either end, so soft onsets and decays are not cut.
class SilenceTrim {
 public:
  // `threshold`: the absolute sample value above which a sample is sound.
  SilenceTrim(int threshold, std::size_t keep) : threshold_(threshold), keep_(keep) {}
  // Appends to `out` what may be played now.
  void feed(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out);
  // The end of the utterance: appends the decay kept after the last sound.
  void finish(std::vector<std::int16_t>& out);

 private:
  int threshold_;
  std::size_t keep_;
  bool started_ = false;            // a sound has been passed on
  std::vector<std::int16_t> held_;  // quiet not passed on yet
};
