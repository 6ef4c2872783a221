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

class SmallFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  TempDir tmp{"meru-small-file"};
  const fs::path& dir = tmp.path;
};

TEST_F(SmallFileTest, ReadsRegularFilesWithinTheLimitOnly) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::size_t limit;
    bool missing;
    std::string reason;  // empty: read
    std::string bytes;
  };
  const auto text = [](const char* t) {
    return [t](const fs::path& p) { std::ofstream(p, std::ios::binary) << t; };
  };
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

TEST_F(SmallFileTest, AnUnreadableFileSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path p = dir / "meru.toml";
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), 0);
  const SmallFile f = read_small_file(p.string(), 10);
  EXPECT_EQ(f.status.message, p.string() + ": Permission denied");
}

}  // namespace
