// The console's descriptor on POSIX.
#include <unistd.h>

#include <cerrno>

#include "base/console_writer.h"

void write_console(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EPIPE (SIGPIPE is ignored), a closed descriptor: nobody reads
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}
