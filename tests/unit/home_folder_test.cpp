// The user's own MERU folder: where it is after the XDG rule, and how it is
// filled from the demo files without touching what the user put there.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/home_folder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// One pair of environment values and the folder they lead to; no folder means that neither value
// can be used.
struct FolderCase {
  const char* name;
  const char* xdg_data_home;  // null: not set
  const char* home;
  std::optional<std::string> folder;
};

// An absolute XDG_DATA_HOME is used first. Empty or relative, it counts as not set and HOME with
// .local/share takes over, but HOME must itself be absolute and not empty.
TEST(HomeFolder, FollowsTheXdgDataHomeRule) {
  const FolderCase cases[] = {
      {"XDG_DATA_HOME wins", "/data", "/home/ann", "/data/meru"},
      {"XDG_DATA_HOME with a slash at the end", "/data/", "/home/ann", "/data/meru"},
      {"XDG_DATA_HOME not set", nullptr, "/home/ann", "/home/ann/.local/share/meru"},
      {"XDG_DATA_HOME empty", "", "/home/ann", "/home/ann/.local/share/meru"},
      {"XDG_DATA_HOME relative is ignored", "data", "/home/ann", "/home/ann/.local/share/meru"},
      {"only XDG_DATA_HOME", "/data", nullptr, "/data/meru"},
      {"neither set", nullptr, nullptr, std::nullopt},
      {"HOME empty", nullptr, "", std::nullopt},
      {"HOME relative", nullptr, "ann", std::nullopt},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fs::path> got = home_folder_from(c.xdg_data_home, c.home);
    // Both sides must agree on whether there is a folder before the check below reads them; a
    // mismatch ends the test here.
    ASSERT_EQ(got.has_value(), c.folder.has_value());
    if (got) {
      // Compared as normalised text without touching the disk, so these folders need not exist.
      EXPECT_EQ(got->lexically_normal(), fs::path(*c.folder));
    }
  }
}

// Returns the whole file byte for byte. A file that cannot be opened reads as an empty text.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders first, since a stream does not create them, and replaces what the file
// held. The unnamed stream closes at the end of the statement, so the text can be read back at
// once.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Gives each test its own temporary root with a small demo tree of two files and one folder
// holding a file. Tests choose their own target folder under the root and share one copied list
// between their calls.
class FillHomeFolder : public testing::Test {
 protected:
  void SetUp() override {
    // A failure here stops the set-up, and gtest then skips the test body, so nothing is written
    // under an empty path.
    ASSERT_FALSE(tmp.path.empty());
    root = tmp.path;
    // Sets the root to 0755 whatever the temporary folder began with, so the first-start test can
    // tell that an existing folder keeps its mode.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    demo = root / "share/meru/demo";
    write(demo / "bg1.JPG", "picture");
    write(demo / "py.wav", "chime");
    write(demo / "LIFE/PCRAB.jpg", "crab");
  }
  TempDir tmp{"meru-home"};
  fs::path root, demo;
  std::vector<std::string> copied;
};

TEST_F(FillHomeFolder, FirstStartMakesTheFolderOwnerOnlyAndCopiesEverything) {
  const fs::path folder = root / "home/.local/share/meru";
  ASSERT_TRUE(fill_home_folder(folder, demo, copied)) << "folder could not be filled";
  // Only top-level names are reported, in byte order with capitals first; LIFE stands for the
  // picture inside it too.
  EXPECT_EQ(copied, (std::vector<std::string>{"LIFE", "bg1.JPG", "py.wav"}));
  EXPECT_EQ(read(folder / "bg1.JPG"), "picture");
  EXPECT_EQ(read(folder / "py.wav"), "chime");
  EXPECT_EQ(read(folder / "LIFE/PCRAB.jpg"), "crab");
  // Every folder it made is owner-only; the one that was there is left alone.
  for (const fs::path& made :
       {root / "home", root / "home/.local", root / "home/.local/share", folder}) {
    SCOPED_TRACE(made.string());
    // An exact match on all permission bits, so any right for group or others fails.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms(0755));
}

TEST_F(FillHomeFolder, LaterStartsKeepTheUsersFilesAndBringBackMissingOnes) {
  const fs::path folder = root / "meru";
  ASSERT_TRUE(fill_home_folder(folder, demo, copied));
  write(folder / "bg1.JPG", "my own picture");
  write(folder / "meru.toml", "[help]\nline_id = \"@me\"\n");
  fs::remove(folder / "py.wav");
  fs::remove(folder / "LIFE/PCRAB.jpg");  // a folder the user emptied stays as it is
  // The link's target does not exist, so a check that follows links would call the name free. The
  // demo file of that name is added only now, after the first fill.
  fs::create_symlink(root / "nowhere", folder / "TEST.PPTX");
  write(demo / "TEST.PPTX", "demo slides");

  ASSERT_TRUE(fill_home_folder(folder, demo, copied));
  // The list holds the second call's work alone, so the names from the first fill are gone. LIFE
  // still exists, so its missing picture is not brought back, while the missing top-level py.wav
  // is.
  EXPECT_EQ(copied, (std::vector<std::string>{"py.wav"}));
  EXPECT_EQ(read(folder / "bg1.JPG"), "my own picture");
  EXPECT_EQ(read(folder / "py.wav"), "chime");
  EXPECT_EQ(read(folder / "meru.toml"), "[help]\nline_id = \"@me\"\n");
  EXPECT_FALSE(fs::exists(folder / "LIFE/PCRAB.jpg"));
  EXPECT_TRUE(fs::is_symlink(folder / "TEST.PPTX")) << "a dangling link of the user's is kept";
}

TEST_F(FillHomeFolder, FailuresNameThePath) {
  write(root / "taken", "a file where the folder should be");
  // A regular file stands where the parent folder would be, so nothing can be created beneath it.
  Status s = fill_home_folder(root / "taken/meru", demo, copied);
  EXPECT_FALSE(s);
  EXPECT_NE(s.message.find((root / "taken/meru").string()), std::string::npos) << s.message;

  // Here the target could be made but the demo source does not exist, and the message must name
  // the source instead.
  s = fill_home_folder(root / "meru", root / "no-demo", copied);
  EXPECT_FALSE(s);
  EXPECT_NE(s.message.find((root / "no-demo").string()), std::string::npos) << s.message;
}

}  // namespace

namespace {

// Another user's folder, reached directly or through a link, is refused:
// its owner would decide what runs.
TEST(HomeFolder, RefusesAFolderOfAnotherUser) {
  // The run below has effective user 0, so the folders it creates belong to root and count as its
  // own.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TempDir tmp{"meru-home-owner"};
  const fs::path theirs = tmp.path / "theirs";
  const fs::path mine = tmp.path / "mine";
  fs::create_directory(theirs);
  fs::create_directory(mine);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  fs::create_directory_symlink(theirs, tmp.path / "to-theirs");
  fs::create_directory_symlink(mine, tmp.path / "to-mine");
  // The name is both the label and the entry under the temporary folder. The entry not-yet-made is
  // never created: a folder that does not exist yet is accepted.
  const struct {
    const char* name;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"mine", ""},
      {"to-mine", ""},
      {"not-yet-made", ""},
      {"theirs", " belongs to another user (uid 65534)"},
      {"to-theirs", " is a link to a folder of another user (uid 65534)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = tmp.path / c.name;
    const Status s = check_own_folder(folder);
    // The whole message is compared. It gives the path as it was passed in, so for to-theirs it
    // names the link and not the folder behind it.
    EXPECT_EQ(s.message, c.refusal.empty() ? ""
                                           : "meru --home: " + folder.string() + c.refusal +
                                                 "; MERU works only in a folder of your own");
  }
}

}  // namespace
