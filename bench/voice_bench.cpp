// Voice capture figures:
//  - hangover: audio the energy cutter waits after the end of speech before the
//    phrase is over (recognition.pause_s rounded up to whole chunks);
//  - end of phrase -> request ready: taking the phrase and encoding the
//    request body for each service (what runs between the last chunk and
//    the request going out);
//  - CPU while listening: the energy cutter's cost per 64 ms chunk, and the
//    whole capture loop over SDL's (disk) microphone measured with getrusage.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/settings.h"
#include "speech/energy_cutter.h"
#include "speech/microphone.h"
#include "speech/recognize.h"

namespace {

Pcm16 phrase_audio(double quiet_s, double loud_s, double after_s) {
  Pcm16 a(static_cast<std::size_t>(quiet_s * kPcmRate), 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(loud_s * kPcmRate); ++i)
    a.push_back(static_cast<std::int16_t>(6000 * std::sin(i * 0.17)));
  a.insert(a.end(), static_cast<std::size_t>(after_s * kPcmRate), 0);
  return a;
}

// Feeds `audio` chunk by chunk; returns the audio seconds fed until Heard.
double feed_until_heard(EnergyCutter& l, const Pcm16& audio, Pcm16* out = nullptr) {
  Pcm16 chunk(kEnergyChunk);
  for (std::size_t at = 0; at + kEnergyChunk <= audio.size(); at += kEnergyChunk) {
    std::copy(audio.begin() + at, audio.begin() + at + kEnergyChunk, chunk.begin());
    if (energy_cutter_feed(l, chunk) == EnergyStep::Utterance) {
      if (out) *out = energy_cutter_take(l);
      return chunk_seconds(at + kEnergyChunk);
    }
  }
  return -1;
}

void BM_Hangover(benchmark::State& state) {
  const double pause_s = static_cast<double>(state.range(0)) / 10;
  const Pcm16 audio = phrase_audio(1.0, 2.0, 3.0);
  double hang = 0;
  for (auto _ : state) {
    EnergyCutter l = energy_cutter_start({10, 10, pause_s});
    hang = feed_until_heard(l, audio) - 3.0;  // speech ends at 3.0 s
    benchmark::DoNotOptimize(hang);
  }
  state.counters["hangover_ms"] = hang * 1000;
}
BENCHMARK(BM_Hangover)->Arg(5)->Arg(8)->Arg(15);

void BM_EnergyCutterPerChunk(benchmark::State& state) {
  EnergyCutter l = energy_cutter_start({0, 0, 0.8});
  Pcm16 chunk(kEnergyChunk, 40);  // a quiet room
  for (auto _ : state) benchmark::DoNotOptimize(energy_cutter_feed(l, chunk));
  // CPU time per chunk over the chunk's 64 ms of audio, in percent.
  state.counters["cpu_%_of_audio_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * chunk_seconds(kEnergyChunk) / 100,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnergyCutterPerChunk);

// From the chunk that ends the phrase to the request body being ready.
void BM_EndOfPhraseToRequest(benchmark::State& state) {
  const bool google = state.range(0) == 0;
  const double speech_s = static_cast<double>(state.range(1));
  const Pcm16 audio = phrase_audio(1.0, speech_s, 1.0);
  Settings s;
  s.recognition_api_key = "bench-key";
  for (auto _ : state) {
    state.PauseTiming();
    EnergyCutter l = energy_cutter_start({0, 0, 0.8});
    Pcm16 chunk(kEnergyChunk);
    std::size_t at = 0;
    // All but the last chunk of the phrase.
    for (; at + kEnergyChunk <= audio.size(); at += kEnergyChunk) {
      std::copy(audio.begin() + at, audio.begin() + at + kEnergyChunk, chunk.begin());
      EnergyCutter probe = l;
      if (energy_cutter_feed(probe, chunk) == EnergyStep::Utterance) break;
      l = std::move(probe);
    }
    state.ResumeTiming();
    energy_cutter_feed(l, chunk);
    Pcm16 phrase = energy_cutter_take(l);
    HttpRequest req;
    const Status made = google ? google_request(s, phrase, req) : openai_request(s, phrase, req);
    if (!made) {
      state.SkipWithError(made.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(req.body.data());
  }
  state.SetLabel(std::string(google ? "google" : "openai") + ", " + std::to_string(state.range(1)) +
                 " s of speech");
}
BENCHMARK(BM_EndOfPhraseToRequest)
    ->Args({0, 1})
    ->Args({0, 10})
    ->Args({1, 1})
    ->Args({1, 10})
    ->Unit(benchmark::kMicrosecond);

// The real capture loop over SDL's disk microphone: CPU seconds per second
// of listening (the device thread of SDL included).
void BM_ListeningCpu(benchmark::State& state) {
  const std::string file = "/tmp/meru-bench-silence-" + std::to_string(getpid()) + ".raw";
  {
    std::ofstream f(file, std::ios::binary);
    Pcm16 quiet(kPcmRate * 4, 0);
    f.write(reinterpret_cast<const char*>(quiet.data()), quiet.size() * 2);
  }
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  double share = 0;
  for (auto _ : state) {
    Microphone mic = sdl_microphone();
    if (!mic.open()) {
      state.SkipWithError("no microphone");
      break;
    }
    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    const auto t0 = std::chrono::steady_clock::now();
    EnergyCutter l = energy_cutter_start({0, 0, 0.8});
    Pcm16 chunk;
    for (int i = 0; i < 40; ++i) {  // 2.56 s of audio
      if (!mic.read(chunk, kEnergyChunk)) break;
      energy_cutter_feed(l, chunk);
    }
    getrusage(RUSAGE_SELF, &r1);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    mic.close();
    auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    share = (sec(r1.ru_utime) + sec(r1.ru_stime) - sec(r0.ru_utime) - sec(r0.ru_stime)) / wall;
  }
  std::remove(file.c_str());
  state.counters["cpu_%"] = share * 100;
}
BENCHMARK(BM_ListeningCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
