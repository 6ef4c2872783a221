// Outside texts on their way to the console, the speaker and the clipboard.
#include "base/console_text.h"

#include <gtest/gtest.h>

#include "support/receiver.h"

#include <string>
#include <thread>
#include <vector>

#include "base/log.h"

namespace {

TEST(ConsoleText, CutKeepsShortTextsAndSaysHowMuchOfALongOneWasLeftOut) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"short", "幾點", 5, "幾點"},
      {"exactly the limit", "abcde", 5, "abcde"},
      {"one over", "abcdef", 5, "abcde…（省略 1 字）"},
      {"counts characters, not bytes", "一二三四五六七", 3, "一二三…（省略 4 字）"},
      {"a stray byte is one character",
       "ab\xff"
       "cd",
       3, "ab\xff…（省略 2 字）"},
      {"empty", "", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_text(c.text, c.limit), c.want) << c.name;
  // A huge text is cut to a line of its limit's length, whatever its size.
  EXPECT_EQ(cut_text(std::string(300000, 'x'), 80), std::string(80, 'x') + "…（省略 299920 字）");
}

TEST(ConsoleText, ControlCharactersAreMadeVisibleOrLeftOut) {
  struct Case {
    const char* name;
    std::string text;
    std::string visible;   // as the console shows it
    std::string one_line;  // as it is copied and pasted
  };
  const Case cases[] = {
      {"plain", "辨識 ok", "辨識 ok", "辨識 ok"},
      {"clear screen", "\x1b[2Jhi", "\\x1b[2Jhi", "[2Jhi"},
      {"terminal title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07", "]0;pwned"},
      {"line ends and tab", "ls\r\nrm -rf ~\n\tx", "ls\\r\\nrm -rf ~\\n\\tx", "ls  rm -rf ~  x"},
      {"NUL and backspace", std::string("a\0b\bc", 5), "a\\x00b\\x08c", "abc"},
      {"DEL and a C1 control",
       "a\x7f"
       "b\xc2\x9b"
       "c",
       "a\\x7fb\\u009bc", "abc"},
      {"invalid UTF-8", "a\xff\xc0\xafz", "a\\xff\\xc0\\xafz", "az"},
      {"UTF-8 kept", "一\xf0\x9f\x98\x80", "一\xf0\x9f\x98\x80", "一\xf0\x9f\x98\x80"},
      // Terminals and editors break the line at these as at a line feed.
      {"line and paragraph separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c", "a b c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible_text(c.text), c.visible) << c.name;
    EXPECT_EQ(one_line_text(c.text), c.one_line) << c.name;
  }
}

TEST(ConsoleText, TheLogKeepsLineEndsButNoOtherControlCharacter) {
  ConsoleCapture console;
  log_line("C 碟總容量: 1.00 GB\n\x1b[2J\r");
  log_line(std::string(100000, 'y'));
  const std::string out = console.text();
  const std::string first = "C 碟總容量: 1.00 GB\n\\x1b[2J\\r\n";
  ASSERT_EQ(out.substr(0, first.size()), first);
  EXPECT_LT(out.size() - first.size(), 2100u) << "a 100 000-character message was logged whole";
  EXPECT_NE(out.find("…（省略 98000 字）\n"), std::string::npos);
}

// A sink keeps no lock of its own: the log hands it one whole message at a
// time, whichever thread logged it, and nothing once it has been replaced.
TEST(LogSink, MessagesOfManyThreadsArriveWholeOneAtATime) {
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::string> got;
  LogSink previous = set_log_sink([&got](std::string_view text) { got.emplace_back(text); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        log_line("thread " + std::to_string(t) + "\x07 line " + std::to_string(i));
    });
  for (std::thread& th : threads) th.join();
  set_log_sink(std::move(previous));
  log_line("after the sink was replaced");

  ASSERT_EQ(got.size(), std::size_t{kThreads * kEach});
  std::vector<int> next(kThreads, 0);  // each thread's lines arrive in its own order
  for (const std::string& m : got) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(m.c_str(), "thread %d\\x07 line %d\n", &t, &i), 2) << m;
    ASSERT_TRUE(t >= 0 && t < kThreads) << m;
    EXPECT_EQ(m, "thread " + std::to_string(t) + "\\x07 line " + std::to_string(i) + "\n");
    EXPECT_EQ(i, next[t]++) << m;
  }
}

}  // namespace
