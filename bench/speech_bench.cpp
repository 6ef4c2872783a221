// Time from a say call to the start of playback (synthesis, MP3 encoding,
// file write, load and play) beside the same sentence made by the espeak-ng
// and lame command-line programs, then the ratio of the two.
// Runs on SDL's disk audio driver into /dev/null unless told otherwise.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/media.h"
#include "core/state.h"
#include "speech/speaker.h"

extern char** environ;

namespace {

struct Sentence {
  const char* label;
  const char* text;
};
const Sentence kSentences[] = {
    {"5", "今天星期二"},
    {"12", "下午3點07分，天氣很好"},
    {"40", "電腦已經準備好了，請說出你的指令，或者按下遙控器上的按鈕，我會馬上為你完成工作吧"},
};

AppState* g_st = nullptr;

bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void start_and_stop(benchmark::State& state, Mix_Music* music) {
  if (!music || Mix_PlayMusic(music, 1) != 0) {
    state.SkipWithError(Mix_GetError());
    return;
  }
  state.PauseTiming();
  Mix_HaltMusic();
  Mix_FreeMusic(music);
  state.ResumeTiming();
}

void BM_sayx_to_playback(benchmark::State& state, const char* text) {
  for (auto _ : state) {
    Mix_Music* music = nullptr;
    if (Status s = prepare_speech(*g_st, text, "temp.mp3", music); !s) {
      state.SkipWithError(s.message.c_str());
      break;
    }
    start_and_stop(state, music);
  }
}

void BM_cli_to_playback(benchmark::State& state, const char* text) {
  for (auto _ : state) {
    if (!run({"espeak-ng", "-v", g_st->settings.voice, "-w", "cli.wav", text}) ||
        !run({"lame", "--quiet", "-m", "m", "cli.wav", "cli.mp3"})) {
      state.SkipWithError("espeak-ng or lame failed (are the command-line programs installed?)");
      break;
    }
    start_and_stop(state, Mix_LoadMUS("cli.mp3"));
  }
}

// Keeps each run's mean time so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;  // run name -> milliseconds per call
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        ms[r.benchmark_name()] =
            r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  char dir[] = "/tmp/meru-speech-bench-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  if (SDL_Init(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, kMixChannels, 1024, nullptr, 0) != 0) {
    std::fprintf(stderr, "no audio output: %s\n", SDL_GetError());
    return 1;
  }
  AppState st;
  g_st = &st;
  install_speaker(st);  // starts the engine, as start-up does

  for (const Sentence& s : kSentences) {
    benchmark::RegisterBenchmark((std::string("sayx_to_playback/") + s.label).c_str(),
                                 BM_sayx_to_playback, s.text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("cli_to_playback/") + s.label).c_str(),
                                 BM_cli_to_playback, s.text)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-10s %12s %12s %8s\n", "characters", "say ms", "cli ms", "ratio");
  for (const Sentence& s : kSentences) {
    const auto a = reporter.ms.find(std::string("sayx_to_playback/") + s.label);
    const auto b = reporter.ms.find(std::string("cli_to_playback/") + s.label);
    if (a == reporter.ms.end() || b == reporter.ms.end()) continue;
    std::printf("%-10s %12.2f %12.2f %7.1fx\n", s.label, a->second, b->second,
                b->second / a->second);
  }
  std::printf("goal: under 30 ms for 12 characters, at least 3x faster than the command line\n");

  Mix_CloseAudio();
  SDL_Quit();
  std::filesystem::remove_all(dir);
  return 0;
}
