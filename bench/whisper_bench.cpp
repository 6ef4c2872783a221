// Local recognition: load time, memory while loaded, and the time to
// recognise a 2 s utterance, for models with the dimensions of tiny, base
// and small (generated weights, f16, tests/support/whisper_model.h), with the
// full 30 s window and with the context shortened to the utterance, on 4 and
// 8 threads. Prints figures; fails only when a model cannot be made or run.
//
//   whisper_bench [tiny|base|small ...]     default: all three
//
// The generated decoder says one word and ends, as a short command does, so
// the figures are those of the encoder plus a few decoder steps. Each
// configuration runs in a process of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "speech/model_check.h"
#include "speech/recognize_local.h"
#include "support/whisper_model.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kIdleGapSeconds = 5;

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

// `gap_s` of idleness before each run: a command comes after the room has
// been quiet for a while, not right after another recognition.
double median_recognition(LocalRecognizer& rec, const Pcm16& audio, int runs, double gap_s = 0) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (gap_s > 0) usleep(static_cast<useconds_t>(gap_s * 1e6));
    const auto t = Clock::now();
    Recognition r = rec.recognize(audio);
    times.push_back(seconds_since(t));
    if (r.kind == Recognition::Failed) {
      std::fprintf(stderr, "whisper_bench: %s\n", r.text.c_str());
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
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
  const double per_2s = median_recognition(rec, audio, 3);
  const double after_gap = median_recognition(rec, audio, 3, kIdleGapSeconds);
  std::printf(
      "%-5s  %d threads  %-9s  load %5.2f s  2 s utterance %5.2f s back to back, %5.2f s after "
      "%.0f s idle  RSS %3.0f MiB before, %4.0f MiB loaded, %4.0f MiB after recognising (peak "
      "%4.0f MiB)\n",
      name.c_str(), threads, shorten ? "shortened" : "30 s", load, per_2s, after_gap,
      kIdleGapSeconds, rss_before, rss_loaded, memory_mib("VmRSS"), memory_mib("VmHWM"));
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
