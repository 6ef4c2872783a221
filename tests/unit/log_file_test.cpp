// The log file: every line stamped, the bound and its one old file, and a
// file that cannot be written given up after one reason.
#include "base/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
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
  {
    SCOPED_TRACE("a full disk");
    // /dev/full opens normally and refuses each write with "no space", so the failure comes at the
    // write and not at the open. The second write reports success because the file has been given
    // up.
    LogFile log("/dev/full", kLogFileLimit);
    ASSERT_TRUE(log.open());
    const Status s = log.write("line\n", kWhen);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.message, "cannot write /dev/full: No space left on device");
    EXPECT_TRUE(log.write("line\n", kWhen));
  }
}

TEST(LogFileCopy, HeldLinesGoInWhenKeptAndTheConsoleHearsOnceThatTheFileFailed) {
  std::vector<std::string> console;
  // The old sink is kept and put back later, since this one refers to a local vector.
  const LogSink before = set_log_sink([&console](std::string_view t) { console.emplace_back(t); });
  TempDir dir;
  {
    // Each copy lives in its own block, so it has ended before the next one starts. This one is
    // never kept, so its held line reaches the console only.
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
    LogFileCopy full;
    full.start("/dev/full");
    log_line("a");
    ASSERT_TRUE(full.keep()) << "it opens; the held line is what fails";
    log_line("b");
  }
  {
    LogFileCopy folder;
    folder.start(dir.path.string());
    // A failed open is returned to the caller and does not appear among the console lines, unlike
    // the failed write above.
    EXPECT_EQ(folder.keep().message, dir.path.string() + ": Is a directory");
    log_line("c");
  }
  (void)set_log_sink(before);
  // The warning stands between "a" and "b": the console gets "a" at once, and the failure shows
  // only when keep() writes the held line. "b" brings no second warning.
  EXPECT_EQ(console,
            (std::vector<std::string>{
                "start-up stopped\n", "one\n", "two\nlines\n", "after\n", "a\n",
                "⚠️ cannot write /dev/full: No space left on device; the lines go to the "
                "console only\n",
                "b\n", "c\n"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.log")))
      << "a copy never kept writes nothing";
  // These lines carry the real time of logging, so the stamp can only be matched by its form.
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ";
  EXPECT_TRUE(std::regex_match(read(dir.file("meru.log")),
                               std::regex(stamp + "one\n" + stamp + "two\n" + stamp + "lines\n")))
      << read(dir.file("meru.log"));
}

}  // namespace
