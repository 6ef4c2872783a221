// Local recognition: load time, memory while loaded, and the time to
// recognise a 2 s utterance, for models with the dimensions of tiny, base
// and small (generated weights, f16, tests/support/whisper_model.h), with the
// full 30 s window and with the context shortened to the utterance, on 4 and
// 8 threads (and on one, shortened). Each recognition is timed right after
// another and after an idle gap, with its processor time, page faults and
// preemptions beside the wall time. Prints figures; fails only when a model
// cannot be made or run.
//
//   whisper_bench [tiny|base|small ...]     default: all three
//
// The generated decoder says one word and ends, as a short command does, so
// the figures are those of the encoder plus a few decoder steps. Each
// configuration runs in a process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "speech/model_check.h"
#include "speech/recognize_local.h"
#include "support/whisper_model.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kIdleGapSeconds = 5;
constexpr int kPairs = 5;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// VmRSS or VmHWM of this process, in MiB.
double memory_mib(const std::string& field) {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0;
}

Pcm16 utterance(double seconds) {
  Pcm16 out(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(6000 * std::sin(i * 2 * M_PI * 220 / 16000) *
                                       std::sin(i * M_PI / out.size()));
  return out;
}

// What one recognition cost: wall and processor time, and the page faults
// and involuntary switches it met, which tell a cold start from a slow one.
struct RunCost {
  double wall = 0, cpu = 0;
  long minflt = 0, majflt = 0, nivcsw = 0;
};

RunCost usage_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  RunCost c;
  c.cpu = u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  c.minflt = u.ru_minflt;
  c.majflt = u.ru_majflt;
  c.nivcsw = u.ru_nivcsw;
  return c;
}

RunCost timed_recognition(LocalRecognizer& rec, const Pcm16& audio) {
  const RunCost before = usage_now();
  const auto t = Clock::now();
  const Recognition r = rec.recognize(audio);
  RunCost c = usage_now();
  c.wall = seconds_since(t);
  c.cpu -= before.cpu;
  c.minflt -= before.minflt;
  c.majflt -= before.majflt;
  c.nivcsw -= before.nivcsw;
  if (r.kind == Recognition::Failed) {
    std::fprintf(stderr, "whisper_bench: %s\n", r.text.c_str());
    std::exit(1);
  }
  return c;
}

template <typename T>
T median_of(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

RunCost median_cost(const std::vector<RunCost>& costs) {
  auto median = [&](auto field) {
    std::vector<std::remove_cvref_t<decltype(costs[0].*field)>> v;
    for (const RunCost& c : costs) v.push_back(c.*field);
    return median_of(v);
  };
  RunCost m;
  m.wall = median(&RunCost::wall);
  m.cpu = median(&RunCost::cpu);
  m.minflt = median(&RunCost::minflt);
  m.majflt = median(&RunCost::majflt);
  m.nivcsw = median(&RunCost::nivcsw);
  return m;
}

// A command comes after the room has been quiet for a while, not right
// after another recognition. Each pair is a run after `gap_s` of idleness
// and one right after it: on a shared machine whose load drifts, the ratio
// within a pair is the figure to trust, the wall times less so.
struct Pairs {
  std::vector<RunCost> idle, warm;
  std::vector<double> ratio;
};

Pairs paired_runs(LocalRecognizer& rec, const Pcm16& audio, int pairs, double gap_s) {
  Pairs out;
  for (int i = 0; i < pairs; ++i) {
    usleep(static_cast<useconds_t>(gap_s * 1e6));
    out.idle.push_back(timed_recognition(rec, audio));
    out.warm.push_back(timed_recognition(rec, audio));
    out.ratio.push_back(out.idle.back().wall / out.warm.back().wall);
  }
  return out;
}

// One configuration in a process of its own, so that its memory figures
// are its own. Returns the child's exit status.
template <typename F>
int in_child(F f) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int rc = f();
    std::fflush(stdout);  // _exit does not
    _exit(rc);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int bench_config(const std::string& name, const std::string& path, int threads, bool shorten) {
  const double rss_before = memory_mib("VmRSS");
  const Pcm16 audio = utterance(2.0);
  const auto t = Clock::now();
  LocalRecognizer rec(path, {threads, shorten});
  if (Status s = rec.ready(); !s) {
    std::fprintf(stderr, "whisper_bench: %s\n", s.message.c_str());
    return 1;
  }
  const double load = seconds_since(t);
  const double rss_loaded = memory_mib("VmRSS");
  rec.recognize(audio);  // the first run allocates the compute buffers
  const Pairs pairs = paired_runs(rec, audio, kPairs, kIdleGapSeconds);
  const RunCost warm = median_cost(pairs.warm), idle = median_cost(pairs.idle);
  std::printf(
      "%-5s  %d threads  %-9s  load %5.2f s  2 s utterance %5.2f s back to back, %5.2f s after "
      "%.0f s idle (%.2fx)  RSS %3.0f MiB before, %4.0f MiB loaded, %4.0f MiB after recognising "
      "(peak %4.0f MiB)\n",
      name.c_str(), threads, shorten ? "shortened" : "30 s", load, warm.wall, idle.wall,
      kIdleGapSeconds, median_of(pairs.ratio), rss_before, rss_loaded, memory_mib("VmRSS"),
      memory_mib("VmHWM"));
  for (const auto& [label, c] : {std::pair{"back to back", warm}, std::pair{"after idle", idle}})
    std::printf("         %-12s  cpu %5.2f s  page faults %6ld minor %ld major  %4ld preempted\n",
                label, c.cpu, c.minflt, c.majflt, c.nivcsw);
  if (shorten) {
    // Two close phrases scored against the recording just recognised: only
    // the decoder runs, once per token of each.
    std::vector<double> times, scores;
    for (int i = 0; i < 5; ++i) {
      const auto r = Clock::now();
      if (Status s = rec.score_last({"幾點", "幾號"}, scores); !s) {
        std::fprintf(stderr, "whisper_bench: %s\n", s.message.c_str());
        return 1;
      }
      times.push_back(seconds_since(r));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-5s  %d threads  rescoring two phrases %6.3f s\n", name.c_str(), threads,
                times[times.size() / 2]);
  }
  return 0;
}

int bench_size(const std::string& name, const WhisperDims& dims) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string path =
      (dir / ("meru-bench-ggml-" + name + "-" + std::to_string(getpid()) + ".bin")).string();
  TestModel m;
  m.dims = dims;
  m.weights = TestModel::Answer;
  write_test_model(path, m);
  std::printf("%-5s  file %6.1f MiB\n", name.c_str(), std::filesystem::file_size(path) / 1048576.0);
  // The check start-up waits for before its recognition line (the file in
  // the page cache, as after the first start).
  std::vector<double> checks;
  for (int i = 0; i < 7; ++i) {
    const auto t = Clock::now();
    if (Status s = check_whisper_model(path); !s) {
      std::fprintf(stderr, "whisper_bench: %s\n", s.message.c_str());
      return 1;
    }
    checks.push_back(seconds_since(t));
  }
  std::sort(checks.begin(), checks.end());
  std::printf("%-5s  model check %.2f ms (median of 7)\n", name.c_str(), checks[3] * 1000);
  int rc = 0;
  // One thread, shortened, is the control: no worker threads to start or to
  // wake, so what it loses after idleness is the memory's share.
  rc |= in_child([&] { return bench_config(name, path, 1, true); });
  for (int threads : {4, 8})
    for (bool shorten : {false, true})
      rc |= in_child([&] { return bench_config(name, path, threads, shorten); });
  std::filesystem::remove(path);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) names = {"tiny", "base", "small"};
  int rc = 0;
  for (const std::string& name : names) {
    const WhisperDims dims = name == "tiny"    ? tiny_dims()
                             : name == "base"  ? base_dims()
                             : name == "small" ? small_dims()
                                               : WhisperDims{};
    if (dims.n_vocab == 0) {
      std::fprintf(stderr, "usage: whisper_bench [tiny|base|small ...]\n");
      return 2;
    }
    rc |= bench_size(name, dims);
  }
  return rc;
}
