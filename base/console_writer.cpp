#include "base/console_writer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/log.h"

struct ConsoleWriter::State {
  Write write;
  std::size_t limit;
  std::mutex mu;
  std::condition_variable queued;  // text waits, or the writer stops
  std::condition_variable idle;    // the queue has been written out
  std::deque<std::string> texts;   // guarded by mu
  std::size_t bytes = 0;           // in texts
  std::size_t dropped = 0;         // messages lost since the last notice
  bool writing = false;            // a text is being written

  void run(const std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      queued.wait(lock, [&] { return stop.stop_requested() || !texts.empty(); });
      if (stop.stop_requested()) return;  // what is queued stays unwritten
      std::string text = std::move(texts.front());
      texts.pop_front();
      writing = true;
      lock.unlock();
      write(text, stop);
      lock.lock();
      writing = false;
      bytes -= text.size();
      if (texts.empty()) idle.notify_all();
    }
  }
};

ConsoleWriter::ConsoleWriter(Write write, std::size_t limit) : state_(std::make_unique<State>()) {
  state_->write = std::move(write);
  state_->limit = limit;
  State* s = state_.get();
  thread_.start([s](std::stop_token stop) { s->run(stop); },
                [s] {
                  std::lock_guard<std::mutex> lock(s->mu);
                  s->queued.notify_all();
                });
}

ConsoleWriter::~ConsoleWriter() = default;

void ConsoleWriter::take(std::string_view text) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.bytes + text.size() > s.limit) {
    ++s.dropped;
    return;
  }
  if (s.dropped > 0) {
    std::string notice = dropped_lines_text(s.dropped);
    s.bytes += notice.size();
    s.texts.push_back(std::move(notice));
    s.dropped = 0;
  }
  s.bytes += text.size();
  s.texts.emplace_back(text);
  s.queued.notify_one();
}

bool ConsoleWriter::drain(double seconds) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mu);
  return s.idle.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return s.texts.empty() && !s.writing; });
}

std::string dropped_lines_text(std::size_t count) {
  return "console: " + std::to_string(count) + (count == 1 ? " line was" : " lines were") +
         " dropped while nothing read the output\n";
}

namespace {

// At the end a console that reads takes the last lines at once; one that
// does not would only make the exit wait.
constexpr double kConsoleDrainSeconds = 0.15;

}  // namespace

QueuedConsole::QueuedConsole()
    : writer_(std::make_shared<ConsoleWriter>(write_console, kConsoleQueueBytes)) {
  set_log_sink([w = writer_](std::string_view text) { w->take(text); });
}

QueuedConsole::~QueuedConsole() { writer_->drain(kConsoleDrainSeconds); }
