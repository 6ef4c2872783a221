// Stop requests on Windows: a console control handler (Ctrl+C, Ctrl+Break,
// the console window closed, log-off, shut-down) sets a flag and a manual-
// reset event that waits can watch. The handler runs on a thread of its own
// and can reach no state record; the flag and the event are the one piece
// of process-wide state the program keeps.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/stop_request.h"

namespace {

std::atomic<bool> g_stopped{false};
HANDLE g_event = nullptr;  // manual reset: stays set once a stop is requested

HANDLE stop_event() {
  static std::once_flag once;
  std::call_once(once, [] { g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr); });
  return g_event;
}

void mark_stopped() {
  g_stopped.store(true);
  if (HANDLE e = stop_event()) SetEvent(e);
}

BOOL WINAPI on_console_event(DWORD) {
  mark_stopped();
  // For a closed console Windows ends the process when the handler returns;
  // give the program its half second first.
  Sleep(500);
  return TRUE;
}

}  // namespace

void stop_requests_install() {
  stop_event();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stop_requested() { return g_stopped.load(); }

void request_stop() { mark_stopped(); }

int stop_request_fd() { return -1; }

bool sleep_unless_stopped(double seconds) {
  if (!(seconds > 0)) return stop_requested();
  const double ms = std::min(seconds * 1000.0, 86400.0 * 1000);
  HANDLE e = stop_event();
  if (!e) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return stop_requested();
  }
  WaitForSingleObject(e, static_cast<DWORD>(std::ceil(ms)));
  return stop_requested();
}

// An event of the watch's own, which its stop sets (manual reset).
struct StopWatch::Wake {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Wake() {
    if (event) CloseHandle(event);
  }
};

namespace {

// The stop watch's thread: see StopWatch. Without its event, or without the
// requests' event, there is no watch; the program's own waits still end on
// a stop.
void watch(const StopWatch::Wake& wake, const std::function<void()>& on_stop, double grace_s) {
  HANDLE requested = stop_event();
  if (!requested || !wake.event) return;
  HANDLE both[2] = {wake.event, requested};
  if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  if (on_stop) on_stop();
  if (WaitForSingleObject(wake.event, static_cast<DWORD>(std::ceil(grace_s * 1000.0))) ==
      WAIT_TIMEOUT) {
    // Nothing is flushed: every line went out as it was logged, and a
    // console that does not take text would hold this thread too.
    _exit(0);
  }
}

}  // namespace

StopWatch::StopWatch(std::function<void()> on_stop, double grace_s)
    : wake_(std::make_unique<Wake>()) {
  const Wake* wake = wake_.get();
  thread_.start([wake, on_stop = std::move(on_stop),
                 grace_s](std::stop_token) { watch(*wake, on_stop, grace_s); },
                [wake] {
                  if (wake->event) SetEvent(wake->event);
                });
}

StopWatch::~StopWatch() {
  // After a stop request the grace bounds the rest of the exit too (static
  // destructors, the libraries' exit handlers): the watch runs on, with its
  // wake, until it ends the process or the process has ended.
  if (stop_requested()) {
    thread_.detach();
    (void)wake_.release();
  }
}
