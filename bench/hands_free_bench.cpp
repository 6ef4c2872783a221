// Hands-free listening figures:
//  - the voice detector's time per 20 ms frame, and the cutter's on top;
//  - end of a spoken command to its text with the local recogniser (base
//    dimensions, 4 threads): the hang-over in audio time, then recognition
//    of the cut utterance, after an idle gap as hands-free listening meets it;
//  - utterances per minute the cutter sends to recognition in each room
//    fixture (silence, white, brown noise, a television).
// CPU and memory of the real binary while it listens: bench/hands_free.py.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "speech/recognize_local.h"
#include "speech/utterance_cutter.h"
#include "speech/voice_detector.h"
#include "support/room_audio.h"
#include "support/whisper_model.h"

namespace {

const Pcm16& speech_fixture() {
  static const Pcm16 audio = [] {
    Pcm16 bed = room_noise(RoomNoise::White, 20);
    for (int i = 0; i < 6; ++i) mix_into(bed, spoken("電腦醒來"), (1 + 3 * i) * 16000, 15);
    return bed;
  }();
  return audio;
}

void BM_VoiceDetectorPerFrame(benchmark::State& state) {
  const Pcm16& audio = speech_fixture();
  VoiceDetectorPtr vad;
  (void)voice_detector_open(kVadAggressiveness, vad);
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame_has_voice(*vad, audio.data() + at));
    at = at + 2 * kVadFrame <= audio.size() ? at + kVadFrame : 0;
  }
}
BENCHMARK(BM_VoiceDetectorPerFrame);

void BM_DetectorAndCutterPerFrame(benchmark::State& state) {
  const Pcm16& audio = speech_fixture();
  VoiceDetectorPtr vad;
  (void)voice_detector_open(kVadAggressiveness, vad);
  UtteranceCutter c = cutter_start({});
  std::size_t at = 0;
  for (auto _ : state) {
    if (cutter_feed(c, audio.data() + at, frame_has_voice(*vad, audio.data() + at)) ==
        CutStep::Utterance)
      benchmark::DoNotOptimize(cutter_take(c));
    at = at + 2 * kVadFrame <= audio.size() ? at + kVadFrame : 0;
  }
}
BENCHMARK(BM_DetectorAndCutterPerFrame);

// Utterances a minute sent to recognition from 60 s of each room.
void BM_UtterancesPerMinute(benchmark::State& state) {
  const auto kind = static_cast<RoomNoise>(state.range(0));
  const Pcm16 room = room_noise(kind, 60);
  std::size_t cuts = 0;
  for (auto _ : state) {
    VoiceDetectorPtr vad;
    (void)voice_detector_open(kVadAggressiveness, vad);
    UtteranceCutter c = cutter_start({});
    cuts = 0;
    for (std::size_t at = 0; at + kVadFrame <= room.size(); at += kVadFrame)
      if (cutter_feed(c, room.data() + at, frame_has_voice(*vad, room.data() + at)) ==
          CutStep::Utterance) {
        (void)cutter_take(c);
        ++cuts;
      }
  }
  state.SetLabel(room_noise_name(kind));
  state.counters["per_minute"] = static_cast<double>(cuts);
}
BENCHMARK(BM_UtterancesPerMinute)
    ->Arg(static_cast<int>(RoomNoise::Silence))
    ->Arg(static_cast<int>(RoomNoise::White))
    ->Arg(static_cast<int>(RoomNoise::Brown))
    ->Arg(static_cast<int>(RoomNoise::Speech))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// From the end of the spoken command to its text: the cutter's hang-over
// (audio time: the microphone is read in real time) plus the recognition.
void BM_EndOfCommandToText(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "meru-hf-bench").string();
  std::filesystem::create_directories(dir);
  const std::string model = dir + "/base-answer.bin";
  TestModel m;
  m.dims = base_dims();
  m.weights = TestModel::Answer;
  m.answer = "幾點";
  write_test_model(model, m);
  LocalRecognizer rec(model, {4, true});
  (void)rec.ready();

  const Pcm16 command = spoken("幾點");
  Pcm16 mic(16000, 0);
  const std::size_t speech_end = mic.size() + command.size();
  mic.insert(mic.end(), command.begin(), command.end());
  mic.insert(mic.end(), 16000, 0);

  double hang_ms = 0, recognise_ms = 0;
  for (auto _ : state) {
    VoiceDetectorPtr vad;
    (void)voice_detector_open(kVadAggressiveness, vad);
    UtteranceCutter c = cutter_start({});
    Pcm16 cut;
    std::size_t cut_at = 0;
    for (std::size_t at = 0; at + kVadFrame <= mic.size() && cut.empty(); at += kVadFrame)
      if (cutter_feed(c, mic.data() + at, frame_has_voice(*vad, mic.data() + at)) ==
          CutStep::Utterance) {
        cut = cutter_take(c);
        cut_at = at + kVadFrame;
      }
    hang_ms = (static_cast<double>(cut_at) - static_cast<double>(speech_end)) / 16.0;
    // Hands-free listening meets each command after a quiet while.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(rec.recognize(cut));
    recognise_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["hangover_ms"] = hang_ms;
  state.counters["recognise_ms"] = recognise_ms;
  state.counters["end_to_text_ms"] = hang_ms + recognise_ms;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EndOfCommandToText)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
