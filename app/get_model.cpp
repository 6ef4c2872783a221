#include "app/get_model.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/chinese_text.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/stop_request.h"
#include "base/user_folder.h"
#include "core/settings.h"
#include "speech/model_download.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBarWidth = 30;
constexpr double kRedrawS = 0.1;  // the terminal's bar, at most this often
constexpr double kMiB = 1024.0 * 1024.0;

std::string mib(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / kMiB);
  return buf;
}

std::string clock_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// The download's progress: on a terminal one line redrawn in place, a bar
// with the bytes, the rate and the time left; elsewhere (a log, a pipe) a
// line at each tenth, so the output stays readable as a file.
class Progress {
 public:
  explicit Progress(std::uint64_t expected)
      : expected_(expected), terminal_(output_is_terminal()) {}

  void update(std::uint64_t have, std::uint64_t total) {
    if (total == 0) total = expected_;
    const auto now = Clock::now();
    if (!started_) {
      started_ = true;
      start_ = now;
      first_ = have;  // a resumed transfer's bytes came before this run's clock
    }
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(have - first_) / elapsed : 0;
    const int percent =
        total ? static_cast<int>(std::min<std::uint64_t>(100, have * 100 / total)) : 0;
    std::string figures = std::to_string(percent) + " %  " + mib(have) + " / " + mib(total) +
                          " MiB  " + mib(static_cast<std::uint64_t>(rate)) + " MiB/s";
    if (rate > 0 && total > have)
      figures += "  " + download_left_text(clock_text(static_cast<double>(total - have) / rate));
    if (terminal_) {
      if (std::chrono::duration<double>(now - drawn_).count() < kRedrawS && have < total) return;
      drawn_ = now;
      const int filled = kBarWidth * percent / 100;
      const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
      // Blanks at the end wipe what a longer line left there.
      std::printf("\r[%s] %s    ", bar.c_str(), figures.c_str());
      std::fflush(stdout);
      open_line_ = true;
    } else if (percent / 10 > tenths_) {
      tenths_ = percent / 10;
      log_line(figures);
    }
  }

  // Ends the terminal's line, so what follows starts on a line of its own.
  void end() {
    if (open_line_) std::printf("\n");
    open_line_ = false;
    std::fflush(stdout);
  }

 private:
  std::uint64_t expected_;
  bool terminal_;
  bool started_ = false;
  Clock::time_point start_, drawn_;
  std::uint64_t first_ = 0;
  int tenths_ = 0;
  bool open_line_ = false;
};

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int failed(const std::string& message) {
  std::fprintf(stderr, "meru --get-model：%s\n", chinese_problem(message).c_str());
  return 1;
}

}  // namespace

int get_model(const std::string& size_name) {
  // Ctrl+C ends the transfer, and the partial file goes with it.
  stop_requests_install();
  fail_writes_past_file_limit();
  const Settings settings = load_settings("meru.toml");
  const ModelSize* size = size_name.empty() ? model_size_of_file(settings.recognition_model_file)
                                            : find_model_size(size_name);
  if (!size) size = find_model_size("base");
  const std::vector<std::filesystem::path> folders = user_model_folders();
  if (folders.empty()) return failed(model_no_folder_text());
  ModelFetch fetch =
      plan_model_fetch(*size, folders.front().string(), environment("MERU_MODEL_URL"),
                       environment("MERU_MODEL_SHA1"));
  fetch.ca_file = settings.ca_file;
  fetch.stall_s = settings.timeout_s;

  Progress progress(size->bytes);
  FetchResult result;
  // Said once the server has answered, with the length it announces: an
  // installed model says so instead, and nothing is downloaded.
  bool announced = false;
  const Status s = fetch_model(
      fetch,
      [&](std::uint64_t have, std::uint64_t total) {
        if (!announced) {
          announced = true;
          log_line(total ? model_downloading_text(fetch.url, mib(total))
                         : model_downloading_unknown_text(fetch.url));
        }
        progress.update(have, total);
      },
      result);
  progress.end();
  if (!s) return failed(s.message);
  if (result.already)
    log_line(model_already_text(model_file_name(*size), result.path));
  else
    log_line(model_installed_text(result.path));
  // Only a bare name is looked for in the data folder; a path is taken as given.
  if (settings.recognition_model_file != model_file_name(*size))
    log_line(model_setting_text(model_file_name(*size)));
  return 0;
}
