#pragma once
// Console output that never holds up the program. A console nobody reads
// (`meru | sleep 1000`, a terminal stopped with Ctrl+S) makes a write to it
// wait for good, and a command that logs would then keep the main loop from
// ever seeing a closed window or Escape. Here the messages go to a queue of
// bounded size that a thread of its own writes out; when the queue is full
// a message is dropped and counted, and once the console takes text again
// one line says how many were lost.
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/stoppable_thread.h"

class ConsoleWriter {
 public:
  // Hands `text` to the console. It may wait while the console takes
  // nothing, and returns early, the text not all written, once `stop` is
  // requested.
  using Write = std::function<void(std::string_view text, std::stop_token stop)>;

  // Starts the thread that hands queued text to `write`, holding at most
  // `limit` bytes waiting.
  ConsoleWriter(Write write, std::size_t limit);
  // Stops the thread and waits for it: a write in progress ends early, and
  // what is still queued is dropped (drain() first to keep it).
  ~ConsoleWriter();
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // Queues one message; returns at once.
  void take(std::string_view text);
  // Waits until everything queued has been written, or `seconds` have
  // passed; true when it all went out.
  bool drain(double seconds);

  struct State;

 private:
  std::unique_ptr<State> state_;
  StoppableThread thread_;  // last: stopped and joined before the state goes
};

// "console: N lines were dropped while nothing read the output\n"
std::string dropped_lines_text(std::size_t count);

// The program's console while its window runs: from construction on, every
// log line goes through a ConsoleWriter (at most kConsoleQueueBytes
// waiting) to the standard output. The queue stays the log's sink for the
// rest of the process, since whatever comes after it would block on a
// stalled console again (its thread ends with the process); destruction
// waits a moment for it to be written.
inline constexpr std::size_t kConsoleQueueBytes = std::size_t{1} << 20;
class QueuedConsole {
 public:
  QueuedConsole();
  ~QueuedConsole();
  QueuedConsole(const QueuedConsole&) = delete;
  QueuedConsole& operator=(const QueuedConsole&) = delete;

 private:
  std::shared_ptr<ConsoleWriter> writer_;
};

// Platform part, a ConsoleWriter::Write: writes `text` to the standard
// output's descriptor itself (POSIX; the console stream on Windows), so
// that the C library's buffer of stdout, which the process's exit flushes,
// never holds what a stalled console did not take. A failure (the reader
// went away) drops the text. On POSIX a stop ends the wait for a console
// that takes nothing; on Windows a write the system has begun ends only
// when the console takes it.
void write_console(std::string_view text, std::stop_token stop);
