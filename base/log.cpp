#include "base/log.h"

#include <cstdio>
#include <string>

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

}  // namespace

void log_line(std::string_view message) {
  const std::string line = terminal_safe(message) + '\n';
  // One write per message, so that a line logged by a helper thread (a
  // launcher that failed) never lands inside another.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}
