// Waiting on the port on POSIX: poll() on the port, ended by a stop pipe.
#include <sys/ioctl.h>

#include "base/posix/stop_pipe.h"
#include "remote/port_waiter.h"

namespace {

// Sleeps on the port and a stop pipe together, so interrupt() ends wait() and nap() alike;
// port_waiter_open opens that pipe before handing the waiter out.
class PosixPortWaiter final : public PortWaiter {
 public:
  explicit PosixPortWaiter(int port_fd) : port_fd_(port_fd) {}

  Status open(const std::string& port_name) { return stop_.open("port " + port_name); }

  Woken wait() override {
    const StopPipe::Woken w = stop_.wait(port_fd_, POLLIN);
    if (w.stopped) return Woken::stopped;
    // A hang-up outranks data: POLLIN | POLLHUP gives failed, even with bytes still unread.
    if (w.failed || (w.revents & (POLLHUP | POLLERR | POLLNVAL))) return Woken::failed;
    return Woken::bytes;
  }

  long waiting() override {
    int count = 0;
    if (::ioctl(port_fd_, FIONREAD, &count) != 0) return -1;
    return count;
  }

  bool nap(int ms) override { return stop_.nap(ms); }
  void interrupt() override { stop_.stop(); }

 private:
  // Borrowed: the waiter never closes it, so the port must stay open while this is in use.
  int port_fd_;
  StopPipe stop_;
};

}  // namespace

Status port_waiter_open(const SerialPort& port, std::unique_ptr<PortWaiter>& out) {
  auto waiter = std::make_unique<PosixPortWaiter>(static_cast<int>(port.handle));
  // On failure `out` keeps its old value.
  if (Status s = waiter->open(port.name); !s) return s;
  out = std::move(waiter);
  return Status::Ok();
}
