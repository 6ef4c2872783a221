#include "speech/speaker.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/log.h"
#include "base/new_file.h"
#include "base/stop_request.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/mp3.h"
#include "speech/tts.h"

namespace {

constexpr double kPollSeconds = 0.3;  // how often a playing utterance is checked

std::string errno_text(int e) { return std::strerror(e); }

// Synthesis and encoding run side by side: each block of samples goes to
// the encoder as the engine makes it.
Status synthesize_mp3(const std::string& voice, const std::string& text,
                      std::vector<std::uint8_t>& mp3) {
  if (Status s = tts_start(); !s) return s;
  std::shared_ptr<Mp3Stream> encoder;
  if (Status s = mp3_stream_start(tts_rate(), encoder); !s) return s;
  Status s = synthesize_to(voice, text, [&](const std::int16_t* samples, std::size_t count) {
    mp3_stream_feed(*encoder, samples, count);
  });
  if (!s) return s;
  // An empty text makes no samples, and an MP3 without frames does not
  // load; a moment of silence keeps the file and the playback steps the same.
  if (mp3_stream_fed(*encoder) == 0) {
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(tts_rate() / 20), 0);
    mp3_stream_feed(*encoder, silence.data(), silence.size());
  }
  return mp3_stream_finish(*encoder, mp3);
}

}  // namespace

namespace {

// Creates a new file beside `path` that nobody else has made: a name
// already taken (an earlier leftover, or a link planted to make us write
// through it to a file of someone else's) is never opened; another fresh
// name is tried instead.
std::FILE* create_fresh_beside(const std::string& path, std::string& fresh) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    fresh = path + suffix;
    if (std::FILE* f = create_new_file(fresh)) return f;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

Status write_replacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string part;
  std::FILE* f = create_fresh_beside(path, part);
  if (!f) return Status::Error("cannot write " + path + ": " + errno_text(errno));
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!wrote || !closed) {
    std::filesystem::remove(part, ec);
    return Status::Error("cannot write " + path + ": " + errno_text(wrote ? errno : write_errno));
  }
  // Renaming replaces whatever stands at `path`, a link too, never its target.
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return Status::Error("cannot write " + path + ": " + ec.message());
  }
  return Status::Ok();
}

Status prepare_speech(AppState& st, const std::string& text, const std::string& file,
                      Mix_Music*& music) {
  music = nullptr;
  std::vector<std::uint8_t> mp3;
  if (Status s = synthesize_mp3(st.settings.voice, text, mp3); !s) return s;
  if (Status s = write_replacing(file, mp3); !s) return s;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) == 0)
    return Status::Error("no audio output (the mixer is not open)");
  music = Mix_LoadMUS(file.c_str());
  if (!music) return Status::Error(file + " does not load: " + Mix_GetError());
  return Status::Ok();
}

void speak_to_file(AppState& st, const std::string& text, const std::string& file) {
  Mix_Music* music = nullptr;
  Status s = prepare_speech(st, text, file, music);
  // A stop request cuts the utterance short: the program is about to end.
  if (s && !stop_requested() && Mix_PlayMusic(music, 1) != 0)
    s = Status::Error(file + " does not play: " + Mix_GetError());
  if (s) {
    // The wait returns at once on a stop request.
    while (Mix_PlayingMusic() && !sleep_unless_stopped(kPollSeconds)) {
    }
    Mix_HaltMusic();
  }
  if (music) Mix_FreeMusic(music);
  if (!s) {
    log_line("語音輸出失敗: " + s.message);
    report_command_error(st, "語音輸出失敗: " + s.message);
  }
}

void install_speaker(AppState& st) {
  st.speak = [&st](const std::string& text, const std::string& file) {
    speak_to_file(st, text, file);
  };
  if (Status s = tts_start(); !s) log_line("語音輸出失敗: " + s.message);
}
