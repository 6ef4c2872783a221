// The status area's cost per change, in a real window: one report that
// changes a row's text (render, draw, present that row), one that moves the
// level bar (draw, present the bar), and one that changes nothing (the
// comparison alone); and its share of start-up. Needs an X display: run it as
// tests/with-xvfb.sh build/bench/status_area_bench
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/media.h"
#include "app/status_area.h"
#include "core/activity.h"
#include "core/state.h"

namespace {

AppState* g_st = nullptr;

void BM_TextRowChanges(benchmark::State& state) {
  const std::string texts[] = {"下午3點07分", "今天是12月21日星期一"};
  std::size_t i = 0;
  for (auto _ : state) report_activity(*g_st, {Activity::Kind::SpeakingStarted, texts[i++ % 2]});
  report_activity(*g_st, {Activity::Kind::SpeakingEnded});
}
BENCHMARK(BM_TextRowChanges)->Unit(benchmark::kMicrosecond);

void BM_LevelBarMoves(benchmark::State& state) {
  report_activity(*g_st, {Activity::Kind::Calibrating});
  Activity level{Activity::Kind::InputLevel};
  std::size_t i = 0;
  for (auto _ : state) {
    level.level = i++ % 2 ? 0.1 : 0.01;
    report_activity(*g_st, level);
  }
  report_activity(*g_st, {Activity::Kind::NoSpeech});
}
BENCHMARK(BM_LevelBarMoves)->Unit(benchmark::kMicrosecond);

void BM_ReportThatChangesNothing(benchmark::State& state) {
  for (auto _ : state) report_activity(*g_st, {Activity::Kind::SpeakingEnded});
}
BENCHMARK(BM_ReportThatChangesNothing)->Unit(benchmark::kMicrosecond);

// What the area adds to start-up: finding and opening its faces (the font
// library's cache is warm after the first), then drawing every row.
void BM_OpenTheArea(benchmark::State& state) {
  for (auto _ : state) {
    status_area_close(*g_st);
    status_area_install(*g_st);
    if (Status s = status_area_open(*g_st); !s) state.SkipWithError(s.message.c_str());
  }
}
BENCHMARK(BM_OpenTheArea)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "status_area_bench: no display: %s\n", SDL_GetError());
    return 1;
  }
  AppState st;
  g_st = &st;
  if (!open_window(st)) return 1;
  status_area_install(st);
  // The first open finds the faces through a cold font library, as start-up does.
  const auto t0 = std::chrono::steady_clock::now();
  if (Status s = status_area_open(st); !s) {
    std::fprintf(stderr, "status_area_bench: %s\n", s.message.c_str());
    return 1;
  }
  const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - t0;
  std::printf("first open of the area (cold font library): %.1f ms\n", first.count());
  present(st);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  status_area_close(st);
  media_shutdown(st);
  return 0;
}
