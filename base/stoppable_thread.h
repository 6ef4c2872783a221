#pragma once
// A thread that a stop ends: a std::jthread whose body gets the stop_token,
// and the wake-up that ends the wait the thread sleeps in (a pipe's byte, an
// event, a condition variable's notify). Destruction requests the stop,
// which runs the wake-up in the destroying thread, and joins.
//
// The wake-up is registered here, beside the thread, not by the thread
// itself: a stop_callback that the woken thread removes while the stop still
// runs it waits on a semaphore, and libstdc++ 12 without futexes (mingw-w64)
// can miss that semaphore's release and never wake. Removed here, after the
// join, by the thread that asked for the stop, the callback never waits. So
// the body's waits are plain ones that also look at stop_requested().
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

class StoppableThread {
 public:
  StoppableThread() = default;
  // Stops the thread (if started): runs the wake-up, then joins.
  ~StoppableThread() = default;
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  // Starts `body` on a thread of its own; `wake` is run by the stop, from
  // the thread that asks for it, and must make the body's current or next
  // wait return. Once per object; throws std::system_error when no thread
  // can be started.
  void start(std::function<void(std::stop_token)> body, std::function<void()> wake) {
    thread_ = std::jthread(std::move(body));
    wake_.emplace(thread_.get_stop_token(), std::move(wake));
  }

  // Lets the thread run on by itself: no stop, no join; it must not use
  // anything that goes before the process ends.
  void detach() {
    wake_.reset();
    if (thread_.joinable()) thread_.detach();
  }

  // Stops the thread now, as destruction would, for an owner that must
  // know it has ended before it lets go of what the thread used. Safe to
  // call again, and before start.
  void stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Declared first, so removed last: after the join.
  std::optional<std::stop_callback<std::function<void()>>> wake_;
  std::jthread thread_;
};
