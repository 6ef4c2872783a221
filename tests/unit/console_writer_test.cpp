// Console output behind a queue: a console that nobody reads never holds up
// the caller, and what was lost is counted.
#include "base/console_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A console whose writes do not come back until it reads again (or the
// writer stops), as a write into a full pipe that nothing reads.
struct StalledConsole {
  std::mutex mu;
  std::condition_variable_any reading;
  bool reads = false;
  std::string got;

  void write(std::string_view text, std::stop_token stop) {
    std::unique_lock<std::mutex> lock(mu);
    if (reading.wait(lock, stop, [&] { return reads; })) got += text;
  }
  void read_again() {
    {
      std::lock_guard<std::mutex> lock(mu);
      reads = true;
    }
    reading.notify_all();
  }
};

TEST(ConsoleWriter, AStalledConsoleDropsAndCountsInsteadOfBlocking) {
  auto console = std::make_shared<StalledConsole>();
  std::vector<std::string> sent;
  {
    ConsoleWriter writer(
        [console](std::string_view text, std::stop_token stop) { console->write(text, stop); },
        64 << 10);
    // 2 MB of lines into a queue of 64 KB: a writer that waited for the
    // console would never come back.
    auto taking = std::async(std::launch::async, [&] {
      for (int i = 0; i < 2000; ++i) {
        sent.push_back("line " + std::to_string(i) + " " + std::string(1000, 'x') + "\n");
        writer.take(sent.back());
      }
    });
    ASSERT_EQ(taking.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "take() waited for the console";
    EXPECT_FALSE(writer.drain(0.05));

    // The console reads again: whole lines in order, then the count, then
    // what came after.
    console->read_again();
    EXPECT_TRUE(writer.drain(20));
    writer.take("after\n");
    EXPECT_TRUE(writer.drain(20));
  }
  const std::string& got = console->got;
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got.substr(got.size() - 6), "after\n");
  // Each message came whole and in order, or was counted in a notice
  // before the next one that came.
  std::size_t at = 0, next = 0, notices = 0;
  while (at < got.size()) {
    const std::size_t end = got.find('\n', at) + 1;
    ASSERT_NE(end, 0u);
    const std::string line = got.substr(at, end - at);
    at = end;
    if (line == "after\n") {
      EXPECT_EQ(at, got.size());
      EXPECT_EQ(next, sent.size());
      break;
    }
    std::size_t dropped = 0;
    if (std::sscanf(line.c_str(), "console: %zu", &dropped) == 1) {
      EXPECT_EQ(line, dropped_lines_text(dropped));
      next += dropped;
      ++notices;
      continue;
    }
    ASSERT_LT(next, sent.size());
    EXPECT_EQ(line, sent[next]) << "message " << next;
    ++next;
  }
  EXPECT_GE(notices, 1u);
}

TEST(ConsoleWriter, NothingIsLostWhileTheConsoleKeepsUp) {
  std::string got;
  {
    ConsoleWriter writer([&](std::string_view text, std::stop_token) { got += text; }, 1 << 10);
    for (int i = 0; i < 100; ++i) {
      writer.take("a line of text\n");
      EXPECT_TRUE(writer.drain(20));
    }
  }
  std::string want;
  for (int i = 0; i < 100; ++i) want += "a line of text\n";
  EXPECT_EQ(got, want);
}

// The program's own console: its standard output a pipe that is full and
// never read. The writer stuck on it still ends when it goes.
TEST(ConsoleWriter, AWriteToAFullPipeNobodyReadsEndsOnTheStop) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int ends[2];
    if (pipe(ends) != 0) _exit(2);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    dup2(ends[1], STDOUT_FILENO);
    {
      ConsoleWriter writer(write_console, 1 << 16);
      writer.take("a line nobody reads\n");
      if (writer.drain(0.2)) _exit(3);  // the pipe took it
    }
    _exit(0);
  }
  int status = -1;
  for (int i = 0; i < 2000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the writer did not end on its stop";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
