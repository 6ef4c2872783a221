// The serial layer on POSIX: termios, for USB-serial adapters and
// pseudo-terminals alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "base/os_error.h"
#include "remote/serial.h"

namespace {

bool to_speed(int baud, speed_t& out) {
  switch (baud) {
    case 1200:
      out = B1200;
      return true;
    case 2400:
      out = B2400;
      return true;
    case 4800:
      out = B4800;
      return true;
    case 9600:
      out = B9600;
      return true;
    case 19200:
      out = B19200;
      return true;
    case 38400:
      out = B38400;
      return true;
    case 57600:
      out = B57600;
      return true;
    case 115200:
      out = B115200;
      return true;
    default:
      return false;
  }
}

int fd_of(const SerialPort& port) { return static_cast<int>(port.handle); }

// The device of the process's controlling terminal (Linux: field 7 of
// /proc/self/stat, in the kernel's encoding), or nothing.
std::optional<dev_t> controlling_terminal() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(end + 1));
  std::string state;
  long long ppid = 0, pgrp = 0, session = 0, tty_nr = 0;
  if (!(fields >> state >> ppid >> pgrp >> session >> tty_nr) || tty_nr == 0) return std::nullopt;
  const auto nr = static_cast<unsigned long long>(tty_nr);
  return makedev((nr >> 8) & 0xfff, (nr & 0xff) | ((nr >> 12) & 0xfff00));
}

// Whether `fd` is a terminal this process already talks to the user on.
bool own_terminal(int fd) {
  struct stat port {};
  if (::fstat(fd, &port) != 0 || !S_ISCHR(port.st_mode)) return false;
  // /dev/tty is always the controlling terminal, whichever it is.
  if (port.st_rdev == makedev(5, 0)) return true;
  if (const std::optional<dev_t> ctty = controlling_terminal(); ctty && *ctty == port.st_rdev)
    return true;
  for (int std_fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::isatty(std_fd) && ::fstat(std_fd, &st) == 0 && S_ISCHR(st.st_mode) &&
        st.st_rdev == port.st_rdev)
      return true;
  }
  return false;
}

// Milliseconds left until `deadline`, never negative.
int left_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Status serial_open(const std::string& name, int baud, SerialPort& out) {
  // A NUL would silently open a different, shorter path.
  if (name.find('\0') != std::string::npos)
    return Status::Error(Status::Kind::bad_input,
                         "port name holds a NUL byte: " + name.substr(0, name.find('\0')));
  speed_t speed;
  if (!to_speed(baud, speed))
    return Status::Error(Status::Kind::bad_input,
                         "unsupported speed " + std::to_string(baud) + " for " + name);

  // O_NONBLOCK only for the open itself: without CLOCAL yet, a modem line
  // would otherwise wait for carrier.
  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return os_error("could not open port " + name, errno);
  auto fail = [&](const char* what) {
    int err = errno;
    ::close(fd);
    return os_error(std::string(what) + " " + name, err);
  };

  if (own_terminal(fd)) {
    ::close(fd);
    return Status::Error(
        Status::Kind::refused,
        "port " + name + " is the terminal MERU itself runs in, not a receiver; it is left alone");
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return fail("could not configure port");
  const std::string saved(reinterpret_cast<const char*>(&tio), sizeof tio);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // The token stage never reads fewer than two bytes, and with VMIN 2 and
  // VTIME 0 a Linux tty reports itself readable to poll() only once two
  // bytes wait, so the link watcher sleeps through a lone byte instead of
  // spinning on it. The 2 s read time-out is kept by serial_read itself.
  tio.c_cc[VMIN] = 2;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
    return fail("could not set the speed of port");
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail("could not configure port");
  // Reads and writes wait through poll() with their time-outs; the
  // descriptor itself never blocks.
  ::tcflush(fd, TCIFLUSH);

  out.handle = fd;
  out.name = name;
  out.saved = saved;
  return Status::Ok();
}

Status serial_waiting(const SerialPort& port, std::size_t& n) {
  n = 0;
  if (port.handle < 0) return Status::Error("port " + port.name + " is closed");
  pollfd p{fd_of(port), POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return os_error("could not query port " + port.name, errno);
  if (p.revents & POLLNVAL) return Status::Error("port " + port.name + " is no longer open");
  if (p.revents & (POLLHUP | POLLERR))
    return Status::Error("port " + port.name + ": the line hung up");
  int count = 0;
  if (::ioctl(fd_of(port), FIONREAD, &count) != 0)
    return os_error("could not query port " + port.name, errno);
  n = static_cast<std::size_t>(count);
  return Status::Ok();
}

Status serial_read(const SerialPort& port, std::size_t n, std::string& out) {
  out.clear();
  if (port.handle < 0) return Status::Error("port " + port.name + " is closed");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(port.read_timeout_ms);
  char buf[256];
  while (out.size() < n) {
    std::size_t want = std::min(sizeof buf, n - out.size());
    ssize_t got = ::read(fd_of(port), buf, want);
    if (got > 0) {
      out.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return Status::Error("port " + port.name + ": the line hung up");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return os_error("could not read from port " + port.name, errno);
    int left = left_ms(deadline);
    if (left == 0) break;
    // With VMIN 2 a single arriving byte does not wake poll(): wait in short
    // slices so the time-out still returns every byte that came.
    pollfd p{fd_of(port), POLLIN, 0};
    if (::poll(&p, 1, std::min(left, 10)) < 0 && errno != EINTR)
      return os_error("could not read from port " + port.name, errno);
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
      return Status::Error("port " + port.name + ": the line hung up");
  }
  return Status::Ok();
}

Status serial_write(const SerialPort& port, std::string_view bytes) {
  if (port.handle < 0) return Status::Error("port " + port.name + " is closed");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(port.write_timeout_ms);
  while (!bytes.empty()) {
    ssize_t put = ::write(fd_of(port), bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return os_error("could not write to port " + port.name, errno);
    int left = left_ms(deadline);
    if (left == 0) return Status::Error("could not write to port " + port.name + ": timed out");
    pollfd p{fd_of(port), POLLOUT, 0};
    if (::poll(&p, 1, left) < 0 && errno != EINTR)
      return os_error("could not write to port " + port.name, errno);
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
      return Status::Error("port " + port.name + ": the line hung up");
  }
  return Status::Ok();
}

void serial_close(SerialPort& port) {
  if (port.handle >= 0) {
    termios before{};
    if (port.saved.size() == sizeof before) {
      std::memcpy(&before, port.saved.data(), sizeof before);
      ::tcsetattr(fd_of(port), TCSANOW, &before);
    }
    ::close(fd_of(port));
  }
  port.handle = -1;
}

std::string serial_port_hint() {
  // USB adapters appear as ttyUSB (FTDI, CH340) or ttyACM (CDC) devices;
  // by-id names stay the same when the adapter is plugged in again.
  return "Linux：接收器通常是 /dev/ttyUSB0 或 /dev/ttyACM0，"
         "ls /dev/serial/by-id/ 列出已接上的裝置";
}
