// Console output behind a queue: a console that nobody reads never holds up
// the caller, and what was lost is counted.
#include "base/console_writer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A console whose writes do not come back until it reads again, as a write
// into a full pipe that nothing reads. Shared with the writer's thread, which
// may outlive a test that fails while the console stalls.
struct StalledConsole {
  std::mutex mu;
  std::condition_variable reading;
  bool reads = false;
  std::string got;

  void write(std::string_view text) {
    std::unique_lock<std::mutex> lock(mu);
    reading.wait(lock, [&] { return reads; });
    got += text;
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
    ConsoleWriter writer([console](std::string_view text) { console->write(text); }, 64 << 10);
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
    ConsoleWriter writer([&](std::string_view text) { got += text; }, 1 << 10);
    for (int i = 0; i < 100; ++i) {
      writer.take("a line of text\n");
      EXPECT_TRUE(writer.drain(20));
    }
  }
  std::string want;
  for (int i = 0; i < 100; ++i) want += "a line of text\n";
  EXPECT_EQ(got, want);
}

}  // namespace
