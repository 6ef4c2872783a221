// Time from a say call to the first sound it makes, beside the same sentence
// made by the command-line programs in a pipe (espeak-ng --stdout | lame -)
// and played by a player that is already running (the same open mixer), as
// a program that shells out for its speech would do at best.
//
// "The first sound" is the first sample above the quiet level in what the
// mixer hands to the device, seen by a post-mix hook: the moment the sound
// reaches the speaker's buffer, whatever stage before it took the time.
// Runs on SDL's disk audio driver into /dev/null unless told otherwise.
#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/media.h"
#include "core/state.h"
#include "speech/speaker.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sentence {
  const char* label;
  const char* text;
};
const Sentence kSentences[] = {
    {"5", "今天星期二"},
    {"12", "下午3點07分，天氣很好"},
    {"40", "電腦已經準備好了，請說出你的指令，或者按下遙控器上的按鈕，我會馬上為你完成工作吧"},
};
constexpr int kTrials = 5;
constexpr double kIdleGapSeconds = 3;
constexpr int kQuiet = 100;  // sample value above which the output counts as sound

std::atomic<bool> g_armed{false};
std::atomic<Clock::rep> g_first_sound{0};

// Runs on the audio thread with the final mix of each device period.
void post_mix(void*, Uint8* stream, int len) {
  if (!g_armed.load()) return;
  const auto* s = reinterpret_cast<const std::int16_t*>(stream);
  for (int i = 0; i < len / 2; ++i)
    if (s[i] > kQuiet || s[i] < -kQuiet) {
      g_first_sound.store(Clock::now().time_since_epoch().count());
      g_armed.store(false);
      return;
    }
}

void arm() {
  g_first_sound.store(0);
  g_armed.store(true);
}

// Milliseconds from `start` to the first sound, waiting at most 5 s for it.
double first_sound_ms(Clock::time_point start) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (g_first_sound.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  g_armed.store(false);
  const Clock::rep at = g_first_sound.load();
  if (at == 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(at)) - start)
      .count();
}

double say_trial(AppState& st, const char* text) {
  arm();
  const Clock::time_point start = Clock::now();
  if (Status s = speak_streaming(st, text, "temp.mp3"); !s) {
    std::fprintf(stderr, "say: %s\n", s.message.c_str());
    return -1;
  }
  return first_sound_ms(start);
}

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double pipe_trial(const AppState& st, const char* text) {
  arm();
  const Clock::time_point start = Clock::now();
  const std::string cmd = "espeak-ng -v " + shell_quoted(st.settings.voice) + " --stdout " +
                          shell_quoted(text) + " | lame --quiet - -";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::vector<Uint8> mp3;
  Uint8 buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    mp3.insert(mp3.end(), buf, buf + n);
  if (pclose(p) != 0 || mp3.empty()) return -1;
  Mix_Music* music =
      Mix_LoadMUS_RW(SDL_RWFromConstMem(mp3.data(), static_cast<int>(mp3.size())), 1);
  if (!music || Mix_PlayMusic(music, 1) != 0) return -1;
  const double ms = first_sound_ms(start);
  while (Mix_PlayingMusic()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Mix_FreeMusic(music);
  return ms;
}

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  char dir[] = "/tmp/meru-speech-bench-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  if (SDL_Init(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, kMixChannels, 1024, nullptr, 0) != 0) {
    std::fprintf(stderr, "no audio output: %s\n", SDL_GetError());
    return 1;
  }
  Mix_SetPostMix(post_mix, nullptr);
  AppState st;
  install_speaker(st);  // starts the engine, as start-up does

  std::printf(
      "say -> first sound, median of %d trials (device period %.0f ms); back to back, "
      "then each after %.0f s of quiet, as an answer comes after a quiet room\n",
      kTrials, 1024.0 / kMixRate * 1e3, kIdleGapSeconds);
  std::printf("%-10s %-12s %12s %12s %8s\n", "characters", "when", "say ms", "pipe ms", "ratio");
  for (const double gap : {0.0, kIdleGapSeconds})
    for (const Sentence& s : kSentences) {
      std::vector<double> said, piped;
      for (int i = 0; i < kTrials; ++i) {
        std::this_thread::sleep_for(std::chrono::duration<double>(gap));
        said.push_back(say_trial(st, s.text));
        std::this_thread::sleep_for(std::chrono::duration<double>(gap));
        piped.push_back(pipe_trial(st, s.text));
      }
      const double a = median(said), b = median(piped);
      std::printf("%-10s %-12s %12.1f %12.1f %7.1fx\n", s.label,
                  gap > 0 ? "after quiet" : "back to back", a, b, a > 0 ? b / a : 0.0);
    }
  std::printf("goal: under 60 ms at every length, at least 3x ahead of the pipe\n");

  Mix_SetPostMix(nullptr, nullptr);
  Mix_CloseAudio();
  SDL_Quit();
  std::filesystem::remove_all(dir);
  return 0;
}
