// The commands file: loading and merging the built-in file, a large user
// file on top of it, and the time from an editor's rename of commands.toml
// to the new tables in force while the program is idle (the watcher's wake,
// then the reload the main loop runs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/log.h"
#include "commands/live_commands.h"
#include "commands/tables.h"
#include "core/state.h"

namespace {

std::string user_file(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    switch (i % 3) {
      case 0:
        text += "[[button]]\ntoken = \"B" + std::to_string(i) +
                "\"\nsteps = [\"log button\", \"press volumeup\", \"pause 0.5\"]\n";
        break;
      case 1:
        text += "[[phrase]]\nphrases = [\"片語" + std::to_string(i) + "\", \"phrase " +
                std::to_string(i) + "\"]\nsteps = [\"say 好的\", \"open {targets.radio}\"]\n";
        break;
      default:
        text += "[[button]]\ntoken = \"X" + std::to_string(i) +
                "\"\nsteps = [\"hotkey ctrl+v\", \"chime\"]\n";
    }
  }
  return text;
}

void BM_LoadBuiltIn(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(built_in_commands());
}
BENCHMARK(BM_LoadBuiltIn)->Unit(benchmark::kMillisecond);

void BM_MergeUserFile(benchmark::State& state) {
  const std::string text = user_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CommandsLoad load = merge_commands(built_in_commands(), text, "commands.toml");
    if (!load.problems.empty()) state.SkipWithError(load.problems[0].c_str());
    benchmark::DoNotOptimize(load);
  }
}
BENCHMARK(BM_MergeUserFile)->Arg(1000)->Unit(benchmark::kMillisecond);

// `rows` phrase rows of `phrases` phrases each; `distinct`: every phrase
// new, else each row says one phrase of its own over and over (two rows of
// 125 000 are then 1 MB).
std::string phrase_rows(int rows, int phrases, bool distinct) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    text += "[[phrase]]\nphrases = [";
    for (int i = 0; i < phrases; ++i) {
      text += i ? ",\"" : "\"";
      text += std::to_string(distinct ? r * phrases + i : r);
      text += '"';
    }
    text += "]\nsteps = [\"log x\"]\n";
  }
  return text;
}

void BM_MergeLargePhraseRows(benchmark::State& state) {
  const std::string text = phrase_rows(static_cast<int>(state.range(0)),
                                       static_cast<int>(state.range(1)), state.range(2) != 0);
  const CommandTables base = built_in_commands();
  for (auto _ : state) {
    CommandsLoad load = merge_commands(base, text, "commands.toml");
    if (!load.problems.empty()) state.SkipWithError(load.problems[0].c_str());
    benchmark::DoNotOptimize(load);
  }
  state.counters["file_KB"] = static_cast<double>(text.size()) / 1024;
}
BENCHMARK(BM_MergeLargePhraseRows)
    ->ArgNames({"rows", "phrases", "distinct"})
    ->Args({2, 125000, 0})
    ->Args({2, 125000, 1})
    ->Args({200, 400, 0})
    ->Unit(benchmark::kMillisecond);

void BM_RenameToTablesInForce(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() / "meru-bench-XXXXXX";
  std::string tmpl = dir;
  if (!mkdtemp(tmpl.data())) return state.SkipWithError("mkdtemp");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);

  // The reload's console line would go between the figures.
  LogSink console = set_log_sink([](std::string_view) {});

  AppState st;
  load_commands(st);
  std::mutex mu;
  std::condition_variable cv;
  int wakes = 0;
  watch_commands(st, [&] {
    std::lock_guard<std::mutex> lock(mu);
    ++wakes;
    cv.notify_all();
  });
  int round = 0;
  for (auto _ : state) {
    {
      std::ofstream f(".commands.toml.new");
      f << "[[key]]\nkey = \"f9\"\nsteps = [\"log round " << ++round << "\"]\n";
    }
    const int before = wakes;
    const auto start = std::chrono::steady_clock::now();
    std::filesystem::rename(".commands.toml.new", "commands.toml");
    {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return wakes > before; });
    }
    reload_commands_if_changed(st);
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  stop_watching_commands(st);
  set_log_sink(std::move(console));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_RenameToTablesInForce)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
