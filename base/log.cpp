#include "base/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "base/console_text.h"

namespace {

// No message of the program itself comes near this; one that does carries
// outside text that escaped its own bound.
constexpr std::size_t kLogMessageLimit = 2000;

// The message's own line ends stay; any other control character (from a
// text that came from outside) is shown instead of being obeyed by the
// terminal.
std::string terminal_safe(std::string_view message) {
  const std::string cut = cut_text(message, kLogMessageLimit);
  std::string out;
  std::string_view rest = cut;
  for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1))
    out += visible_text(rest.substr(0, nl)) + '\n';
  return out + visible_text(rest);
}

// The sink and the lock that keeps its calls apart. Made on first use, so a
// message logged while another translation unit starts up finds it ready,
// and never destroyed, so a helper thread that logs while the process exits
// finds it still there.
struct Sink {
  std::mutex mu;
  LogSink write = write_to_standard_output;
};

Sink& sink() {
  static Sink* s = new Sink;
  return *s;
}

}  // namespace

void log_line(std::string_view message) {
  const std::string text = terminal_safe(message) + '\n';
  // The sink runs under the lock, so that a line logged by a helper thread
  // (a launcher that failed) never lands inside another, and a sink being
  // replaced is never in use once set_log_sink returns.
  Sink& s = sink();
  std::lock_guard<std::mutex> lock(s.mu);
  s.write(text);
}

LogSink set_log_sink(LogSink next) {
  if (!next) next = write_to_standard_output;
  Sink& s = sink();
  std::lock_guard<std::mutex> lock(s.mu);
  return std::exchange(s.write, std::move(next));
}

void write_to_standard_output(std::string_view text) {
  // One write per message, so that no other output of the process lands
  // inside a line.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
