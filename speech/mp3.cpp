#include "speech/mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

namespace {

struct LameFree {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// Speech needs little: 32 kbit/s mono keeps it clear at 22050 Hz, and the
// fast quality setting keeps encoding well below the length of the audio.
constexpr int kBitrate = 32;  // kbit/s
constexpr int kQuality = 7;   // 0 best .. 9 fastest

}  // namespace

Status encode_mp3(const SpeechAudio& audio, std::vector<std::uint8_t>& mp3) {
  mp3.clear();
  std::unique_ptr<lame_global_flags, LameFree> gf(lame_init());
  if (!gf) return Status::Error("LAME: out of memory");
  lame_set_num_channels(gf.get(), 1);
  lame_set_mode(gf.get(), MONO);
  lame_set_in_samplerate(gf.get(), audio.rate);
  lame_set_out_samplerate(gf.get(), audio.rate);
  lame_set_brate(gf.get(), kBitrate);
  lame_set_quality(gf.get(), kQuality);
  lame_set_bWriteVbrTag(gf.get(), 1);
  if (lame_init_params(gf.get()) < 0)
    return Status::Error("LAME: cannot encode mono at " + std::to_string(audio.rate) + " Hz");

  // The worst case LAME documents: 1.25 * samples + 7200 bytes.
  const std::size_t n = audio.samples.size();
  mp3.resize(n + n / 4 + 7200 + 7200);
  std::size_t used = 0;
  // LAME counts samples in an int; feed it in blocks.
  static_assert(std::is_same_v<std::int16_t, short>);
  constexpr std::size_t kBlock = 1 << 16;
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t len = std::min(kBlock, n - at);
    const short* pcm = audio.samples.data() + at;
    const int wrote = lame_encode_buffer(gf.get(), pcm, pcm, static_cast<int>(len),
                                         mp3.data() + used, static_cast<int>(mp3.size() - used));
    if (wrote < 0) return Status::Error("LAME: encoding failed (" + std::to_string(wrote) + ")");
    used += static_cast<std::size_t>(wrote);
  }
  const int tail =
      lame_encode_flush(gf.get(), mp3.data() + used, static_cast<int>(mp3.size() - used));
  if (tail < 0) return Status::Error("LAME: flush failed (" + std::to_string(tail) + ")");
  used += static_cast<std::size_t>(tail);
  mp3.resize(used);

  // The stream began with a placeholder frame; now that the length is known
  // it becomes the Info frame.
  std::uint8_t tag[2880];
  const std::size_t tag_len = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
  if (tag_len > 0 && tag_len <= mp3.size()) std::copy(tag, tag + tag_len, mp3.begin());
  return Status::Ok();
}
