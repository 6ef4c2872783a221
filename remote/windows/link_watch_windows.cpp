// The link watcher on Windows: an overlapped WaitCommEvent for received
// bytes, waited for together with an event that stops the thread.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/windows/win_text.h"
#include "remote/link_watch.h"

struct LinkWatch {
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE stop_event = nullptr;  // manual reset: set once, stays set
  HANDLE comm_event = nullptr;  // completes the overlapped WaitCommEvent
  std::function<void()> wake;
  std::mutex mu;
  std::condition_variable cv;
  unsigned long passes = 0;  // token stage passes so far (guarded by mu)
  bool stopping = false;     // guarded by mu
  std::thread thread;

  ~LinkWatch() {
    link_watch_stop(*this);
    if (stop_event) CloseHandle(stop_event);
    if (comm_event) CloseHandle(comm_event);
  }

  // Sleeps until the token stage has run a pass after `seen`; false once stopping.
  bool wait_for_pass(unsigned long seen) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return stopping || passes > seen; });
    return !stopping;
  }

  // Sleeps up to `ms` on the stop event alone; false once stopping.
  bool nap(DWORD ms) { return WaitForSingleObject(stop_event, ms) == WAIT_TIMEOUT; }

  // Bytes waiting in the port, or -1 when the port no longer answers.
  long waiting() {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(port, &errors, &stat)) return -1;
    return static_cast<long>(stat.cbInQue);
  }

  enum class Wait { input, stopped, failed, unsupported };

  // Sleeps until a byte arrives, the thread is stopped or the port fails.
  // A driver that cannot wait for comm events at all (wine's emulation on a
  // pseudo-terminal ends every wait at once as cancelled) says unsupported.
  Wait wait_for_input() {
    OVERLAPPED ov{};
    ov.hEvent = comm_event;
    ResetEvent(comm_event);
    DWORD mask = 0;
    if (!WaitCommEvent(port, &mask, &ov) && GetLastError() != ERROR_IO_PENDING) return Wait::failed;
    HANDLE both[2] = {comm_event, stop_event};
    DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0) {
      // Stopping: an empty mask completes the pending wait, which must end
      // before its OVERLAPPED goes out of scope.
      SetCommMask(port, 0);
      CancelIo(port);
      DWORD ignored = 0;
      GetOverlappedResult(port, &ov, &ignored, TRUE);
      return Wait::stopped;
    }
    DWORD ignored = 0;
    if (!GetOverlappedResult(port, &ov, &ignored, FALSE))
      return GetLastError() == ERROR_OPERATION_ABORTED ? Wait::unsupported : Wait::failed;
    return Wait::input;
  }

  void run() {
    bool events = true;  // false once the driver has shown it cannot wait for them
    for (;;) {
      long count = waiting();
      if (count < 0) {
        wake();  // the token stage reports the failed port and closes it
        return;
      }
      if (count == 0) {
        if (!events) {
          // Without comm events the queue is looked at every 10 ms, the
          // driver's own pace (wine checks its device every millisecond).
          if (!nap(10)) return;
          continue;
        }
        switch (wait_for_input()) {
          case Wait::input:
            continue;
          case Wait::stopped:
            return;
          case Wait::unsupported:
            events = false;
            continue;
          case Wait::failed:
            wake();
            return;
        }
      }
      if (count == 1) {
        // A lone byte is no chunk: look again in a while rather than
        // spinning on it (the comm event fires only for new bytes).
        if (!nap(5)) return;
        continue;
      }
      unsigned long seen;
      {
        std::lock_guard<std::mutex> lock(mu);
        seen = passes;
      }
      wake();
      if (!wait_for_pass(seen)) return;
    }
  }
};

Status link_watch_start(const SerialPort& port, std::function<void()> wake,
                        std::shared_ptr<LinkWatch>& out) {
  auto w = std::make_shared<LinkWatch>();
  w->port = reinterpret_cast<HANDLE>(port.handle);
  w->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  w->comm_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!w->stop_event || !w->comm_event || !SetCommMask(w->port, EV_RXCHAR | EV_ERR | EV_BREAK))
    return Status::Error("could not watch port " + port.name + ": " +
                         win_error_text(GetLastError()));
  w->wake = std::move(wake);
  w->thread = std::thread([raw = w.get()] { raw->run(); });
  out = std::move(w);
  return Status::Ok();
}

void link_watch_rearm(LinkWatch& w) {
  {
    std::lock_guard<std::mutex> lock(w.mu);
    ++w.passes;
  }
  w.cv.notify_one();
}

void link_watch_stop(LinkWatch& w) {
  {
    std::lock_guard<std::mutex> lock(w.mu);
    if (w.stopping && !w.thread.joinable()) return;
    w.stopping = true;
  }
  w.cv.notify_one();
  if (w.stop_event) SetEvent(w.stop_event);
  if (w.thread.joinable()) w.thread.join();
}
