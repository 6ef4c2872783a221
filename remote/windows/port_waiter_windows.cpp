// Waiting on the port on Windows: an overlapped WaitCommEvent for received
// bytes, waited for together with an event that interrupts it.
#include <windows.h>

#include "base/windows/win_text.h"
#include "remote/port_waiter.h"

namespace {

class WindowsPortWaiter final : public PortWaiter {
 public:
  explicit WindowsPortWaiter(HANDLE port) : port_(port) {}
  ~WindowsPortWaiter() override {
    if (stop_event_) CloseHandle(stop_event_);
    if (comm_event_) CloseHandle(comm_event_);
  }

  Status open(const std::string& port_name) {
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    comm_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop_event_ || !comm_event_ || !SetCommMask(port_, EV_RXCHAR | EV_ERR | EV_BREAK))
      return os_error("cannot watch port " + port_name, GetLastError());
    return Status::Ok();
  }

  Woken wait() override {
    for (;;) {
      long count = waiting();
      if (count < 0) return Woken::failed;
      if (count > 0) return Woken::bytes;
      if (!events_) {
        // Without comm events the queue is looked at every 10 ms, the
        // driver's own pace (wine checks its device every millisecond).
        if (!nap(10)) return Woken::stopped;
        continue;
      }
      switch (wait_for_comm_event()) {
        case CommEvent::arrived:
          continue;
        case CommEvent::stopped:
          return Woken::stopped;
        case CommEvent::unsupported:
          events_ = false;
          continue;
        case CommEvent::failed:
          return Woken::failed;
      }
    }
  }

  long waiting() override {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(port_, &errors, &stat)) return -1;
    return static_cast<long>(stat.cbInQue);
  }

  bool nap(int ms) override {
    return WaitForSingleObject(stop_event_, static_cast<DWORD>(ms)) == WAIT_TIMEOUT;
  }

  void interrupt() override { SetEvent(stop_event_); }

 private:
  enum class CommEvent { arrived, stopped, failed, unsupported };

  // Sleeps until a byte arrives, the waiter is interrupted or the port fails.
  // A driver that cannot wait for comm events at all (wine's emulation on a
  // pseudo-terminal ends every wait at once as cancelled) says unsupported.
  CommEvent wait_for_comm_event() {
    OVERLAPPED ov{};
    ov.hEvent = comm_event_;
    ResetEvent(comm_event_);
    DWORD mask = 0;
    if (!WaitCommEvent(port_, &mask, &ov) && GetLastError() != ERROR_IO_PENDING)
      return CommEvent::failed;
    HANDLE both[2] = {comm_event_, stop_event_};
    DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    DWORD ignored = 0;
    if (which != WAIT_OBJECT_0) {
      // Interrupted: an empty mask completes the pending wait, which must
      // end before its OVERLAPPED goes out of scope.
      SetCommMask(port_, 0);
      CancelIo(port_);
      GetOverlappedResult(port_, &ov, &ignored, TRUE);
      return CommEvent::stopped;
    }
    if (!GetOverlappedResult(port_, &ov, &ignored, FALSE))
      return GetLastError() == ERROR_OPERATION_ABORTED ? CommEvent::unsupported : CommEvent::failed;
    return CommEvent::arrived;
  }

  HANDLE port_;
  HANDLE stop_event_ = nullptr;  // manual reset: set once, stays set
  HANDLE comm_event_ = nullptr;  // completes the overlapped WaitCommEvent
  bool events_ = true;           // false once the driver has shown it cannot wait for them
};

}  // namespace

Status port_waiter_open(const SerialPort& port, std::unique_ptr<PortWaiter>& out) {
  auto waiter = std::make_unique<WindowsPortWaiter>(reinterpret_cast<HANDLE>(port.handle));
  if (Status s = waiter->open(port.name); !s) return s;
  out = std::move(waiter);
  return Status::Ok();
}
