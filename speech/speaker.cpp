#include "speech/speaker.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "base/replace_file.h"
#include "base/stop_request.h"
#include "core/activity.h"
#include "core/state.h"
#include "core/stop_pending.h"
#include "speech/mp3.h"
#include "speech/pcm_player.h"
#include "speech/playback_reference.h"
#include "speech/sound_output.h"
#include "speech/tts.h"

namespace {

// espeak-ng pads an utterance with near-silence at both ends; playing it
// only delays the answer and the end of the command. Samples quieter than
// this (about -50 dBFS) are quiet, and 10 ms of quiet stays at either end.
constexpr int kQuietSample = 100;
constexpr double kKeepQuietSeconds = 0.010;
// How often a wait for the end of playback looks at stop requests; the end
// itself wakes it at once.
constexpr double kStopCheckSeconds = 0.1;

// The samples of `text`, from the engine through the trim to both the
// player and the MP3 encoder: the player first, so the file never delays
// the first sound.
Status synthesize_streaming(AppState& st, const std::string& text, double max_seconds,
                            PcmPlayer* player, Mp3Stream& encoder,
                            const std::function<bool()>& cut) {
  const auto keep = static_cast<std::size_t>(kKeepQuietSeconds * tts_rate());
  SilenceTrim trim(kQuietSample, keep);
  std::vector<std::int16_t> block;
  auto pass = [&] {
    if (block.empty()) return;
    if (player) pcm_player_feed(*player, block.data(), block.size());
    mp3_stream_feed(encoder, block.data(), block.size());
    block.clear();
  };
  // A bounded utterance ends after its share of samples; a stop, a closed
  // window or Escape ends any utterance: nobody waits for the rest.
  const double cap = max_seconds > 0 ? max_seconds * tts_rate() : -1;
  std::size_t made = 0;
  Status s =
      synthesize_to(st.settings.voice, text, [&](const std::int16_t* samples, std::size_t count) {
        if (cap >= 0 && static_cast<double>(made + count) >= cap)
          count = static_cast<std::size_t>(std::max(0.0, cap - made));
        made += count;
        trim.feed(samples, count, block);
        pass();
        return (cap < 0 || static_cast<double>(made) < cap) && !stop_pending(st) && !cut();
      });
  if (!s) return s;
  trim.finish(block);
  pass();
  return s;
}

}  // namespace

Status speak_streaming(AppState& st, const std::string& text, const std::string& file,
                       double max_seconds) {
  if (Status s = tts_start(); !s) return s;
  // Without a sound output the sentence is written and logged, and nothing
  // waits for a sound that cannot play.
  std::shared_ptr<PcmPlayer> player;
  if (!sound_output_open())
    log_line("🔇 " + text);
  else if (Status s = pcm_player_start(tts_rate(), player); !s)
    return s;
  std::shared_ptr<Mp3Stream> encoder;
  if (Status s = mp3_stream_start(tts_rate(), encoder); !s) return s;
  // The user talking over MERU cuts the utterance short too
  // (playback_reference.h): the rest is not heard any more.
  const std::uint64_t cuts = st.playback ? playback_speech_begins(*st.playback) : 0;
  const auto cut = [&] { return st.playback && playback_cut_since(*st.playback, cuts); };
  const auto ended = [&] {
    if (player) pcm_player_stop(*player);
    if (st.playback) playback_speech_ends(*st.playback);
  };
  if (Status s = synthesize_streaming(st, text, max_seconds, player.get(), *encoder, cut); !s) {
    ended();
    return s;
  }
  if (player) pcm_player_finish(*player);
  // An empty text makes no samples, and an MP3 without frames does not
  // load; a moment of silence keeps the file a playable MP3.
  if (mp3_stream_fed(*encoder) == 0) {
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(tts_rate() / 20), 0);
    mp3_stream_feed(*encoder, silence.data(), silence.size());
  }
  // The file is written while the sentence plays.
  std::vector<std::uint8_t> mp3;
  Status written = mp3_stream_finish(*encoder, mp3);
  if (written)
    written = write_replacing(
        file, std::string_view(reinterpret_cast<const char*>(mp3.data()), mp3.size()));
  // A stop request cuts the utterance short, and so do a closed window and
  // Escape: the program is about to end.
  if (!player) {
    ended();
    return written;
  }
  while (!pcm_player_wait(*player, kStopCheckSeconds) && !stop_pending(st) && !cut()) {
  }
  ended();
  return written;
}

void speak_to_file(AppState& st, const std::string& text, const std::string& file,
                   double max_seconds) {
  if (Status s = speak_streaming(st, text, file, max_seconds); !s) {
    log_line("語音輸出失敗: " + s.message);
    report_command_error(st, "語音輸出失敗: " + s.message);
  }
}

bool own_sound_playing() {
  if (!sound_output_open()) return false;
  // Speech streams through the music hook from the start of synthesis until
  // the mixer has handed its last sample to the device (the speaker unhooks
  // it then); the chime and the tones play on channels.
  return Mix_GetMusicHookData() != nullptr || Mix_PlayingMusic() != 0 || Mix_Playing(-1) > 0;
}

void install_speaker(AppState& st) {
  st.speak = [&st](const std::string& text, const std::string& file, double max_seconds) {
    speak_to_file(st, text, file, max_seconds);
  };
  if (Status s = tts_start(); !s) log_line("語音輸出失敗: " + s.message);
}
