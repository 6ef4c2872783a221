// The console's descriptor on POSIX.
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/console_writer.h"
#include "base/posix/stop_pipe.h"

namespace {

// Whether the console takes text now, waiting while it takes none (a pipe
// nobody reads, a terminal stopped with Ctrl+S) until it does or `stop` is
// requested; false for the stop. A console that cannot be watched counts as
// taking text: the write then tells.
bool console_takes_text(const std::stop_token& stop) {
  pollfd now{STDOUT_FILENO, POLLOUT, 0};
  if (::poll(&now, 1, 0) != 0) return true;
  // Stalled: the pipe that a stop wakes is made only now, as this is rare.
  // (The writer's thread removes this callback itself, which libstdc++ does
  // safely where it waits with futexes; see base/stoppable_thread.h.)
  StopPipe wake;
  if (!wake.open("the console")) return true;
  const std::stop_callback knock(stop, [&wake] { wake.stop(); });
  return !wake.wait(STDOUT_FILENO, POLLOUT).stopped;
}

}  // namespace

void write_console(std::string_view text, std::stop_token stop) {
  while (!text.empty()) {
    if (!console_takes_text(stop)) return;
    // A pipe that polls writable takes PIPE_BUF bytes without blocking; more
    // could wait for its reader.
    const ssize_t n =
        ::write(STDOUT_FILENO, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EPIPE (SIGPIPE is ignored), a closed descriptor: nobody reads
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}
