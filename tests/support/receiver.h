#pragma once
// A pseudo-terminal standing in for the remote receiver in tests: the test
// writes to the master what the receiver would send and reads from it what
// the system sends; the system opens the slave's path as its serial port.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "support/temp_dir.h"  // the tests on a receiver run in a TempWorkDir

struct SerialPort;

struct PtyPair {
  int master = -1;
  std::string slave_path;  // e.g. /dev/pts/7

  PtyPair();  // opens a fresh pair; fails the current test if it cannot
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Sends bytes as the receiver does, in one write.
  void send(std::string_view bytes);
  // What arrived from the system within `wait` (stops early at `max` bytes).
  std::string receive(std::size_t max, std::chrono::milliseconds wait);
  // The receiver is unplugged: the system's side of the line hangs up.
  void hang_up();
};

// Waits (up to a generous bound) until `n` bytes wait on `port`: a pty
// hands written bytes to the other side asynchronously. True when they do.
bool wait_waiting(const SerialPort& port, std::size_t n);

// Writes `text` to the file `path`, replacing it.
void write_file(const std::string& path, std::string_view text);

// Collects what the console log writes, from its creation (or start())
// until text() or lines(), which stop it: a log sink of its own takes the
// place of the standard output meanwhile. The one way tests read the console.
struct ConsoleCapture {
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  void start();                      // collects anew
  std::string text();                // everything written, line feeds included
  std::vector<std::string> lines();  // each log line, without its line feed

 private:
  void stop();
  bool active_ = false;
  LogSink previous_;
  std::string text_;  // written by the sink, which runs under the log's own lock
};
