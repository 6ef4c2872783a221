/*
 * Plays the far end of a serial line over a pseudo-terminal and captures the console log. PtyPair
 * keeps the master side, while the code under test opens slave_path; wait_waiting polls that port
 * until written bytes have crossed. ConsoleCapture swaps its own sink into the log, and its
 * start(), text() and destructor all go through stop(), which puts the former sink back.
 */
#include "receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "remote/serial.h"

PtyPair::PtyPair() {
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "cannot open a pseudo-terminal";
    return;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    ADD_FAILURE() << "ptsname_r failed";
    return;
  }
  slave_path = name;
}

PtyPair::~PtyPair() { hang_up(); }

void PtyPair::send(std::string_view bytes) {
  ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string PtyPair::receive(std::size_t max, std::chrono::milliseconds wait) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (got.size() < max) {
    // Worked out anew on each pass, so bytes that trickle in cannot stretch the total past `wait`;
    // less than a whole millisecond left counts as none.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    // Asks for no more than is still missing, so bytes beyond `max` stay queued for the next call.
    ssize_t n = ::read(master, buf, std::min(sizeof buf, max - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void PtyPair::hang_up() {
  if (master >= 0) ::close(master);
  // Makes a second call harmless: the destructor hangs up again after a test already has.
  master = -1;
}

bool wait_waiting(const SerialPort& port, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t got = 0;
    if (!serial_waiting(port, got)) return false;
    if (got == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void write_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

ConsoleCapture::ConsoleCapture() { start(); }

ConsoleCapture::~ConsoleCapture() { stop(); }

void ConsoleCapture::stop() {
  if (active_) set_log_sink(std::move(previous_));
  active_ = false;
}

void ConsoleCapture::start() {
  // Without this, a restart would save the capture's own sink in previous_ and lose the real one.
  stop();
  text_.clear();
  previous_ = set_log_sink([this](std::string_view text) { text_.append(text); });
  active_ = true;
}

std::string ConsoleCapture::text() {
  // A second call without start() in between gives an empty string.
  if (!active_) return {};
  // Once the sink is replaced no thread writes text_ any more.
  stop();
  return std::move(text_);
}

std::vector<std::string> ConsoleCapture::lines() {
  std::vector<std::string> out;
  std::istringstream in(text());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
