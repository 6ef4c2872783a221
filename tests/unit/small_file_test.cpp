// The bounded reader of the working directory's small files.
#include "base/small_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Each test works in a temporary directory of its own. The reference dir points into tmp, so tmp
// has to stay declared above it.
class SmallFileTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. With an empty path, dir / "case1" would
  // name a file in the current directory.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  TempDir tmp{"meru-small-file"};
  const fs::path& dir = tmp.path;
};

// A path with nothing behind it sets missing and still has an ok status, so callers can tell an
// absent file from a refused one. A refusal carries a reason and no bytes.
TEST_F(SmallFileTest, ReadsRegularFilesWithinTheLimitOnly) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::size_t limit;
    bool missing;
    std::string reason;  // empty: read
    std::string bytes;
  };
  // The inner lambda keeps the pointer, not a copy of the text. That works because the rows pass
  // string literals, which live as long as the program.
  const auto text = [](const char* t) {
    return [t](const fs::path& p) { std::ofstream(p, std::ios::binary) << t; };
  };
  // The limit is inclusive: 10 bytes pass under a limit of 10 and 11 are refused. The FIFO has no
  // writer, so a plain blocking open for reading would hang here instead of failing. /dev/zero
  // never ends, so it has to be refused by its type.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, 10, true, "", ""},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("/nonexistent/x", p); }, 10,
       true, "", ""},
      {"regular", text("[web]\n"), 10, false, "", "[web]\n"},
      {"exactly the limit", text("0123456789"), 10, false, "", "0123456789"},
      {"one byte over", text("0123456789A"), 10, false, "larger than 10 bytes", ""},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, 10, false,
       "not a regular file", ""},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 10, false,
       "not a regular file", ""},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 10,
       false, "not a regular file", ""},
      // The limit is a bound, not a buffer: a tiny file under a huge limit
      // costs its own size.
      {"huge limit", text("ok"), std::size_t(64) << 30, false, "", "ok"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each row a fresh path, so nothing an earlier row made is in the way.
    const fs::path p = dir / ("case" + std::to_string(++n));
    c.make(p);
    const SmallFile f = read_small_file(p.string(), c.limit);
    EXPECT_EQ(f.missing, c.missing);
    EXPECT_EQ(f.status.ok(), c.reason.empty()) << f.status.message;
    if (!c.reason.empty()) {
      EXPECT_EQ(f.status.message, p.string() + ": " + c.reason);
    }
    EXPECT_EQ(f.bytes, c.bytes);
  }
}

// Files that tell the program what to run are read only when no other user
// could have written or replaced them.
TEST_F(SmallFileTest, AFileOthersCouldChangeIsRefusedWhenOwnershipIsAsked) {
  // Only root can give files away, so rows marked needs_root are skipped for other users.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool needs_root;  // to give a file to another user
    std::function<void(const fs::path& folder, const fs::path& file)> make;
    std::string reason;  // empty: read; "DIR" stands for the file's folder
  };
  const auto chown_to = [](const fs::path& p, uid_t uid, gid_t gid) {
    ASSERT_EQ(::chown(p.c_str(), uid, gid), 0) << p;
  };
  const auto mode = [](const fs::path& p, mode_t m) { ASSERT_EQ(::chmod(p.c_str(), m), 0) << p; };
  // The expected messages spell this uid out, so the number and those rows change together.
  const uid_t other = 65534;
  // The sticky row is accepted although anyone may create files there: in a sticky folder, other
  // users cannot rename or delete a file they do not own.
  const Case cases[] = {
      {"own file, private folder", false, [](const fs::path&, const fs::path&) {}, ""},
      {"readable by all", false, [&](const fs::path&, const fs::path& f) { mode(f, 0644); }, ""},
      {"writable by all", false, [&](const fs::path&, const fs::path& f) { mode(f, 0666); },
       "writable by other users"},
      {"writable by a shared group", true,
       [&](const fs::path&, const fs::path& f) {
         // The owner stays the same and only the group changes, so the refusal must come from the
         // group's write bit in 0660.
         chown_to(f, ::geteuid(), 100);
         mode(f, 0660);
       },
       "writable by other users"},
      {"another user's file", true,
       [&](const fs::path&, const fs::path& f) { chown_to(f, other, other); },
       "owned by another user (uid 65534)"},
      {"folder writable by all", false, [&](const fs::path& d, const fs::path&) { mode(d, 0777); },
       "its folder DIR is writable by other users"},
      {"sticky folder writable by all", false,
       [&](const fs::path& d, const fs::path&) { mode(d, 01777); }, ""},
      {"another user's folder", true,
       [&](const fs::path& d, const fs::path&) { chown_to(d, other, other); },
       "its folder DIR belongs to another user (uid 65534)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    const fs::path folder = dir / ("case" + std::to_string(++n));
    // The modes are set by chmod because the umask affects those given at creation. Folder 0700
    // and file 0600 satisfy the rule, so a refusal can only come from what make changes
    // afterwards.
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    const fs::path file = folder / "meru.toml";
    std::ofstream(file) << "[web]\n";
    ::chmod(file.c_str(), 0600);
    c.make(folder, file);
    const SmallFile f = read_small_file(file.string(), 100, FileRules{.owned = true});
    std::string reason = c.reason;
    if (const auto at = reason.find("DIR"); at != std::string::npos)
      reason.replace(at, 3, folder.string());
    EXPECT_EQ(f.status.message, reason.empty() ? "" : file.string() + ": " + reason);
    EXPECT_EQ(f.bytes, reason.empty() ? "[web]\n" : "");
    // Without the rule the same file is read.
    EXPECT_TRUE(read_small_file(file.string(), 100).status.ok());
  }
}

// Through a link, the folder that counts is the one holding the file itself.
TEST_F(SmallFileTest, AFileReachedThroughALinkIsJudgedWhereItLies) {
  // The target itself is private, so only its folder, writable by all without the sticky bit, can
  // cause the refusal.
  const fs::path open_folder = dir / "open";
  fs::create_directory(open_folder);
  ::chmod(open_folder.c_str(), 0777);
  const fs::path target = open_folder / "meru.toml";
  std::ofstream(target) << "x";
  ::chmod(target.c_str(), 0600);
  const fs::path link = dir / "meru.toml";
  fs::create_symlink(target, link);
  // The message starts with the path that was asked for, but names the folder the link leads to.
  EXPECT_EQ(read_small_file(link.string(), 10, FileRules{.owned = true}).status.message,
            link.string() + ": its folder " + open_folder.string() + " is writable by other users");
  EXPECT_EQ(read_small_file(link.string(), 10, FileRules{.follow_link = false}).status.message,
            link.string() + ": a symbolic link, which is not followed here");
  EXPECT_EQ(read_small_file(link.string(), 10).bytes, "x");
}

TEST_F(SmallFileTest, TheStartOfALargeFileIsReadAlone) {
  const fs::path p = dir / "com.txt";
  std::ofstream(p) << "/dev/ttyUSB0\n" << std::string(100000, 'x');
  // The first line is 12 characters and a newline, 13 bytes. A longer file is cut at the limit
  // here, where read_small_file would refuse it.
  EXPECT_EQ(read_file_start(p.string(), 13).bytes, "/dev/ttyUSB0\n");
  // The limit of 1048576 exceeds the file, so all 13 + 100000 bytes come back.
  EXPECT_EQ(read_file_start(p.string(), 1 << 20).bytes.size(), 100013u);
}

TEST_F(SmallFileTest, AnUnreadableFileSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path p = dir / "meru.toml";
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), 0);
  const SmallFile f = read_small_file(p.string(), 10);
  EXPECT_EQ(f.status.message, p.string() + ": Permission denied");
}

}  // namespace
