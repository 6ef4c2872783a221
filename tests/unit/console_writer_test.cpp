// Console output behind a queue: a console that nobody reads never holds up
// the caller, and what was lost is counted.
#include "base/console_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ConsoleWriter, AStalledConsoleDropsAndCountsInsteadOfBlocking) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<std::string> sent;
  {
    ConsoleWriter writer(
        [fd = fds[1]](std::string_view text) {
          for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
          }
        },
        64 << 10);
    // 2 MB of lines into a pipe of 64 KB that nothing reads: a writer that
    // waited for the pipe would never come back.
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
    std::string got;
    std::thread reader([&] {
      char buf[65536];
      ssize_t n;
      while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    });
    writer.take("after\n");
    EXPECT_TRUE(writer.drain(20));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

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
