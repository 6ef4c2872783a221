// The serial layer and the link watcher on a real pseudo-terminal.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "remote/link_watch.h"
#include "remote/serial.h"
#include "support/eventually.h"
#include "support/receiver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// open the caller gets the port as serial_open left it, with handle -1.
SerialPort open_port(const PtyPair& pty) {
  SerialPort port;
  Status s = serial_open(pty.slave_path, 9600, port);
  EXPECT_TRUE(s) << s.message;
  return port;
}

// Asks the terminal driver for the settings in force through the port's own descriptor, so it
// checks what was applied and not what was requested.
TEST(SerialOpen, SetsTheReceiversLineSettings) {
  PtyPair pty;
  SerialPort port = open_port(pty);
  termios tio{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(port.handle), &tio), 0);
  EXPECT_EQ(::cfgetispeed(&tio), B9600);
  EXPECT_EQ(::cfgetospeed(&tio), B9600);
  // CSIZE is a mask of several bits, so the size has to be compared as a whole; testing for a set
  // bit would also accept CS6 or CS7.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  // Any of these would alter or swallow bytes: ICRNL turns 13 into 10, ISTRIP clears the top bit,
  // and IXON takes 17 and 19 as flow control.
  EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP));
  // With ICANON a token without a newline would never become readable.
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  serial_close(port);
  EXPECT_EQ(port.handle, -1);
  serial_close(port);  // twice is harmless
}

TEST(SerialOpen, RefusalsAndInvalidRequestsAreTold) {
  const struct {
    // A std::string, so that a name can carry a NUL: the last case passes the length 10, nine
    // characters and the NUL, which a C string would cut off.
    std::string name;
    int baud;
    Status::Kind kind;
    std::string message;
  } cases[] = {
      {"/nonexistent/ttyUSB9", 9600, Status::Kind::not_found,
       "could not open port /nonexistent/ttyUSB9: No such file or directory"},
      {"/dev/null", 9600, Status::Kind::outside_failure,
       "could not configure port /dev/null: Inappropriate ioctl for device"},
      {"/dev/ptmx", 12345, Status::Kind::bad_input, "unsupported speed 12345 for /dev/ptmx"},
      {std::string("/dev/ptmx\0", 10), 9600, Status::Kind::bad_input,
       "port name holds a NUL byte: /dev/ptmx"},
  };
  for (const auto& c : cases) {
    SerialPort port;
    Status s = serial_open(c.name, c.baud, port);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.kind, c.kind) << c.message;
    EXPECT_EQ(s.message, c.message);
    // A refused open leaves no descriptor behind, also where the device opened and only its
    // configuration failed, as with /dev/null.
    EXPECT_EQ(port.handle, -1);
  }
}

TEST(SerialIo, BytesPassUnchangedBothWays) {
  PtyPair pty;
  SerialPort port = open_port(pty);
  // All 256 values, so that each byte a terminal might treat specially is among them.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  pty.send(all);
  // Waits until all of it has arrived, so the read below cannot come back short because of timing.
  ASSERT_TRUE(wait_waiting(port, 256));
  std::string got;
  ASSERT_TRUE(serial_read(port, 256, got));
  EXPECT_EQ(got, all) << "raw mode: no CR/LF translation, no flow-control bytes eaten";
  ASSERT_TRUE(serial_write(port, all));
  EXPECT_EQ(pty.receive(256, 2000ms), all);
  serial_close(port);
}

// Two bytes wait, a third comes after about 50 ms and the fifth never does: the read must collect
// "G01", keep waiting until 300 ms are over and then succeed with three bytes.
TEST(SerialIo, AReadForMoreThanWaitsReturnsWhatCameWithinTheTimeOut) {
  PtyPair pty;
  SerialPort port = open_port(pty);
  port.read_timeout_ms = 300;
  pty.send("G0");
  ASSERT_TRUE(wait_waiting(port, 2));
  std::thread late([&] {
    std::this_thread::sleep_for(50ms);
    pty.send("1");  // one byte alone: the kind a VMIN 2 poll would not report
  });
  const auto t0 = Clock::now();
  std::string got;
  ASSERT_TRUE(serial_read(port, 5, got));
  const auto took = Clock::now() - t0;
  late.join();
  EXPECT_EQ(got, "G01");
  // 250 leaves a margin below the 300 ms time-out, yet is far above the 50 ms at which a read that
  // stopped at the late byte would return.
  EXPECT_GE(took, 250ms) << "waited for the missing bytes up to the time-out";
  serial_close(port);
}

TEST(SerialIo, HangUpIsAnErrorOfEveryCall) {
  PtyPair pty;
  SerialPort port = open_port(pty);
  pty.hang_up();
  std::size_t n;
  Status w = serial_waiting(port, n);
  EXPECT_FALSE(w);
  EXPECT_NE(w.message.find(pty.slave_path), std::string::npos) << w.message;
  std::string got;
  EXPECT_FALSE(serial_read(port, 3, got));
  EXPECT_FALSE(serial_write(port, "ver"));
  serial_close(port);
}

// The watcher, with a counter in place of the main loop's wake event.
struct Watched {
  PtyPair pty;
  SerialPort port;
  // Atomic because the callback runs on the watcher's thread while the test reads the count.
  std::atomic<int> wakes{0};
  std::unique_ptr<LinkWatch> watch;

  Watched() {
    port = open_port(pty);
    Status s = LinkWatch::start(
        port, [this] { ++wakes; }, watch);
    EXPECT_TRUE(s) << s.message;
  }
  // The watcher goes first, since it uses the port: closing the descriptor under it could leave it
  // polling a number that is no longer its own.
  ~Watched() {
    watch.reset();
    serial_close(port);
  }
  // The token stage's pass: reads a chunk of two or more, then re-arms.
  void token_pass() {
    // A single byte is left in place, as half a token. The watcher is re-armed either way, because
    // without that it would report nothing more.
    std::size_t n = 0;
    ASSERT_TRUE(serial_waiting(port, n));
    if (n >= 2) {
      std::string chunk;
      ASSERT_TRUE(serial_read(port, n, chunk));
    }
    watch->rearm();
  }
};

// One wake covers everything up to the next rearm(): G03 wakes, G04 is only added to the queue,
// the pass reads all six bytes, and G05 is then the second wake.
TEST(LinkWatch, ATokenWakesTheLoopOnce) {
  Watched w;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(w.wakes, 0) << "nothing sent, no wake";
  w.pty.send("G03");
  ASSERT_TRUE(eventually([&] { return w.wakes == 1; }));
  // Unread bytes during a long command: no second wake until the pass ran.
  w.pty.send("G04");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(w.wakes, 1);
  w.token_pass();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(w.wakes, 1) << "the pass read everything";
  w.pty.send("G05");
  EXPECT_TRUE(eventually([&] { return w.wakes == 2; }));
}

TEST(LinkWatch, BytesThatArriveDuringThePassWakeAgainAfterIt) {
  Watched w;
  w.pty.send("G03");
  ASSERT_TRUE(eventually([&] { return w.wakes == 1; }));
  w.pty.send("G04");
  // Six bytes mean that both tokens are queued before the re-arming. The second wake must
  // therefore come from bytes already there, since none arrive later to trigger it.
  ASSERT_TRUE(wait_waiting(w.port, 6));
  w.watch->rearm();  // a pass that ended before reading them
  EXPECT_TRUE(eventually([&] { return w.wakes == 2; }));
}

TEST(LinkWatch, ALoneByteNeverWakesTheLoop) {
  Watched w;
  w.pty.send("G");
  ASSERT_TRUE(wait_waiting(w.port, 1));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(w.wakes, 0);
  // Nor after a pass that left it there.
  w.token_pass();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(w.wakes, 0);
  // Completes the token: with the byte left over three are waiting, which reaches the two that a
  // wake needs.
  w.pty.send("03");
  EXPECT_TRUE(eventually([&] { return w.wakes == 1; }));
}

TEST(LinkWatch, DoesNotSpinWhileBytesWaitUnread) {
  Watched w;
  w.pty.send("G");
  ASSERT_TRUE(wait_waiting(w.port, 1));
  // The process clock adds up the CPU time of all threads, so it includes the watcher's, while
  // sleeping costs next to nothing.
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  std::this_thread::sleep_for(500ms);
  w.pty.send("0301");
  ASSERT_TRUE(eventually([&] { return w.wakes == 1; }));
  // The second half second covers the other wait: the token is unread and the watcher is not
  // re-armed. A loop spinning through either half would use about 0.5 s and exceed the 0.3
  // allowed.
  std::this_thread::sleep_for(500ms);
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s it is 1 - 0.8
  // = 0.2.
  double cpu = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  EXPECT_LT(cpu, 0.3) << "one second of waiting took " << cpu << " s of CPU";
}

TEST(LinkWatch, HangUpWakesTheLoopAndEndsTheWatcher) {
  Watched w;
  w.pty.hang_up();
  ASSERT_TRUE(eventually([&] { return w.wakes == 1; }));
  std::this_thread::sleep_for(100ms);
  // A hung-up terminal stays ready for polling, so a watcher that went on would be at risk of
  // waking the loop again and again.
  EXPECT_EQ(w.wakes, 1);
  const auto t0 = Clock::now();
  w.watch.reset();
  EXPECT_LT(Clock::now() - t0, 5s);
}

// The watcher can be waiting for bytes or, after a wake, for rearm(). Release has to end both
// waits, or the reset would hang; the destructor's later reset then finds an empty pointer.
TEST(LinkWatch, ReleasingItEndsAWaitingWatcher) {
  for (bool waiting_for_pass : {false, true}) {
    Watched w;
    if (waiting_for_pass) {
      w.pty.send("G03");
      ASSERT_TRUE(eventually([&] { return w.wakes == 1; }));
    }
    const auto t0 = Clock::now();
    w.watch.reset();
    EXPECT_LT(Clock::now() - t0, 5s);
  }
}

}  // namespace
