// The log file: every line stamped, the bound and its one old file, and a
// file that cannot be written given up after one reason.
#include "base/log_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/temp_dir.h"

namespace {

// Binary mode keeps the bytes as they are, so sizes can be compared exactly. A file that cannot be
// opened reads as empty.
std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write(const std::string& path, const std::string& bytes) {
  // Replaces any old content. The temporary stream closes at the end of the statement, so the
  // bytes are in the file before a LogFile opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// One fixed time for all lines, so the expected text can be built from a single stamp.
constexpr std::time_t kWhen = 1'800'000'000;

TEST(LogFile, EveryLineOfAMessageIsStampedWithItsTime) {
  TempDir dir;
  const std::string path = dir.file("meru.log");
  // Content from before the open must survive, which shows that the log appends.
  write(path, "earlier\n");
  LogFile log(path, kLogFileLimit);
  ASSERT_TRUE(log.open());
  ASSERT_TRUE(log.write("MERUS PPT ~~RUNDLE-BASE \n", kWhen));
  ASSERT_TRUE(log.write("two\nlines\n", kWhen));
  const std::string stamp = log_stamp(kWhen);
  // The expected text below uses log_stamp itself, so the form of the stamp is checked here on its
  // own.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"))) << stamp;
  EXPECT_EQ(read(path), "earlier\n" + stamp + "MERUS PPT ~~RUNDLE-BASE \n" + stamp + "two\n" +
                            stamp + "lines\n");
}

TEST(LogFile, AtItsBoundTheFileMovesAsideAndOnlyOneOldFileStays) {
  TempDir dir;
  const std::string path = dir.file("meru.log");
  const std::string stamp = log_stamp(kWhen);
  const std::string line = "b'G99'\n";
  // Room for the line, exactly: it stays in this file.
  const std::string full(kLogFileLimit - stamp.size() - line.size(), 'x');
  write(path, full);
  {
    LogFile log(path, kLogFileLimit);
    ASSERT_TRUE(log.open());
    ASSERT_TRUE(log.write(line, kWhen));
    EXPECT_EQ(read(path).size(), kLogFileLimit);
    EXPECT_FALSE(std::filesystem::exists(path + ".1"));
    // One byte more than the bound allows: the file moves aside first.
    ASSERT_TRUE(log.write(line, kWhen));
    EXPECT_EQ(read(path + ".1"), full + stamp + line);
    EXPECT_EQ(read(path), stamp + line);
  }
  // The next time the older one is replaced; there is never a third file.
  write(path, full + "y");
  // A new object has to count what the file already holds. With the extra byte only 26 are free
  // for a line of 27, so this write moves the file aside and replaces the earlier .1 file.
  LogFile log(path, kLogFileLimit);
  ASSERT_TRUE(log.open());
  ASSERT_TRUE(log.write(line, kWhen));
  EXPECT_EQ(read(path + ".1"), full + "y");
  EXPECT_EQ(read(path), stamp + line);
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));
  // Counting the folder's entries also catches a leftover under some other name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            2);
}

// A disk that fills up, as a file-size limit of `bytes` makes it for this
// process: writes past it fail (EFBIG) instead of ending the process. The
// death test's report goes through a file too: the limit is lifted again
// (RLIM_INFINITY) before it is written.
void limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &r);
}

TEST(LogFile, AFileThatCannotBeWrittenGivesOneReasonAndIsThenLeftAlone) {
  TempDir dir;
  {
    SCOPED_TRACE("a folder in its place");
    std::filesystem::create_directory(dir.file("meru.log"));
    LogFile log(dir.file("meru.log"), kLogFileLimit);
    const Status s = log.open();
    EXPECT_FALSE(s);
    EXPECT_EQ(s.message, dir.file("meru.log") + ": Is a directory");
    EXPECT_TRUE(log.write("line\n", kWhen)) << "given up: nothing more to say";
  }
  // In a child process of its own: the limit stays with the process.
  const std::string path = dir.file("full.log");
  EXPECT_EXIT(
      {
        LogFile log(path, kLogFileLimit);
        limit_file_size(8);
        if (!log.open()) std::exit(2);
        const Status s = log.write("line\n", kWhen);
        const bool later = log.write("line\n", kWhen).ok();
        limit_file_size(RLIM_INFINITY);
        std::fprintf(stderr, "%s|%d\n", s.message.c_str(), later);
        std::exit(s.ok() ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "^cannot write " + path + ": File too large\\|1\n$");
}

// What may stand under the log's name, or around it, that the log must not
// write to: each is refused at once with one reason, and nothing is written
// or made.
TEST(LogFile, OnlyARegularFileInTheUsersOwnFolderIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& dir)> plant;
    std::string reason;  // after "PATH: "
  };
  const std::vector<Case> cases = {
      {"a link to another file",
       [](const std::filesystem::path& d) {
         std::filesystem::create_symlink(d / "victim", d / "meru.log");
       },
       "a symbolic link, which is not followed here"},
      {"a link to nothing",
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "victim");
         std::filesystem::create_symlink(d / "victim", d / "meru.log");
       },
       "a symbolic link, which is not followed here"},
      {"a FIFO nobody reads",
       [](const std::filesystem::path& d) { mkfifo((d / "meru.log").c_str(), 0600); },
       "not a regular file"},
      {"a folder anyone can write",
       [](const std::filesystem::path& d) {
         std::filesystem::permissions(d, std::filesystem::perms::all);
       },
       "its folder DIR is writable by other users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write(dir.file("victim"), "someone's file\n");
    c.plant(dir.path);
    const std::string path = dir.file("meru.log");
    LogFile log(path, kLogFileLimit);
    const Status s = log.open();
    std::string reason = c.reason;
    if (const std::size_t at = reason.find("DIR"); at != std::string::npos)
      reason.replace(at, 3, dir.path.string());
    EXPECT_EQ(s.message, path + ": " + reason);
    EXPECT_TRUE(log.write("line\n", kWhen));
    if (std::filesystem::exists(dir.file("victim"))) {
      EXPECT_EQ(read(dir.file("victim")), "someone's file\n");
    }
    if (c.reason.find("DIR") != std::string::npos) {
      EXPECT_FALSE(std::filesystem::exists(path)) << "made in a folder others can change";
    }
  }
}

TEST(LogFileCopy, HeldLinesGoInWhenKeptAndTheConsoleHearsOnceThatTheFileFailed) {
  std::vector<std::string> console;
  const LogSink before = set_log_sink([&console](std::string_view t) { console.emplace_back(t); });
  TempDir dir;
  {
    LogFileCopy never;
    never.start(dir.file("never.log"));
    log_line("start-up stopped");
  }
  {
    LogFileCopy copy;
    copy.start(dir.file("meru.log"));
    log_line("one");
    EXPECT_FALSE(std::filesystem::exists(dir.file("meru.log"))) << "not before it is kept";
    ASSERT_TRUE(copy.keep());
    log_line("two\nlines");
  }
  log_line("after");  // the copy has ended: the console only
  {
    LogFileCopy folder;
    folder.start(dir.path.string());
    EXPECT_EQ(folder.keep().message, dir.path.string() + ": Is a directory");
    log_line("c");
  }
  (void)set_log_sink(before);
  EXPECT_EQ(console, (std::vector<std::string>{"start-up stopped\n", "one\n", "two\nlines\n",
                                               "after\n", "c\n"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.log")))
      << "a copy never kept writes nothing";
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ";
  EXPECT_TRUE(std::regex_match(read(dir.file("meru.log")),
                               std::regex(stamp + "one\n" + stamp + "two\n" + stamp + "lines\n")))
      << read(dir.file("meru.log"));
}

TEST(LogFileCopy, AFileThatFillsUpIsToldOnceAndTheConsoleGoesOn) {
  TempDir dir;
  const std::string path = dir.file("meru.log");
  EXPECT_EXIT(
      {
        std::string console;
        const LogSink before = set_log_sink([&console](std::string_view t) { console += t; });
        {
          LogFileCopy full;
          full.start(path);
          limit_file_size(8);
          log_line("a");
          if (!full.keep()) std::exit(2);  // it opens; the held line is what fails
          log_line("b");
        }
        (void)set_log_sink(before);
        limit_file_size(RLIM_INFINITY);
        std::fprintf(stderr, "%s", console.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^a\n⚠️ 無法寫入 " + path + "：檔案太大，訊息只寫到主控台\nb\n$");
}

}  // namespace
