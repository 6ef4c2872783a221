// The operations that need no X display: opening items through the
// launcher, standby through the suspend command, drive space. The display is
// unset on purpose, which is also how keys and clipboard must fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "support/receiver.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/desktop_steps.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/targets.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

// A launcher that appends its argument count and arguments, NUL-separated,
// to a log: one record per run.
void write_recorder(const fs::path& script, const fs::path& log) {
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" << log.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
}

// The runs recorded so far, each a list of arguments.
std::vector<std::vector<std::string>> runs(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  std::vector<std::string> fields;
  for (std::string f; std::getline(in, f, '\0');) fields.push_back(f);
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i < fields.size();) {
    std::size_t n = std::stoul(fields[i++]);
    out.emplace_back(fields.begin() + long(i),
                     fields.begin() + long(std::min(i + n, fields.size())));
    i += n;
  }
  return out;
}

// Waits (bounded) until the log holds `n` runs.
std::vector<std::vector<std::string>> wait_runs(const fs::path& log, std::size_t n) {
  for (int i = 0; i < 500 && runs(log).size() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return runs(log);
}

class PosixDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    dir = work.path;
    write_recorder(dir / "launcher", dir / "launched.log");
    write_recorder(dir / "suspender", dir / "suspended.log");
    st.settings.open_command = {(dir / "launcher").string(), "--new-window"};
    st.settings.suspend_command = {(dir / "suspender").string(), "now"};
    st.settings.drive_c = dir.string();
    init = desktop_init(desktop_settings(st.settings), st.desk);
  }
  void TearDown() override { desktop_shutdown(st.desk); }
  // The console lines of one action.
  template <class F>
  std::string console(F&& action) {
    ConsoleCapture capture;
    action();
    return capture.text();
  }

  TempWorkDir work;  // the working directory while the test runs
  fs::path dir;
  AppState st;
  Status init;
};

TEST_F(PosixDesktop, WithoutDisplayKeysAndClipboardSayWhy) {
  EXPECT_FALSE(init.ok());
  EXPECT_NE(init.message.find("no X display"), std::string::npos) << init.message;
  std::string out = console([&] {
    press_key(st, "F5");
    press_hotkey(st, {"ctrl", "v"});
    clipboard_set(st, "x");
    clipboard_get(st);
  });
  std::istringstream lines(out);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 4u) << out;
  const char* ops[] = {"press_key F5", "press_hotkey ctrl+v", "clipboard_set", "clipboard_get"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].rfind(ops[i], 0), 0u) << got[i];
    EXPECT_NE(got[i].find("no X display"), std::string::npos) << got[i];
  }
  auto start = std::chrono::steady_clock::now();
  pause(st, 0.3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST_F(PosixDesktop, TargetReachesLauncherAsOneUnchangedArgument) {
  fs::create_directory("LIFE");
  struct Case {
    std::string target;    // as a command names it
    std::string file;      // the file to create, or "" for a URL
    std::string argument;  // what the launcher must receive
  } cases[] = {
      {"with blank.txt", "with blank.txt", "with blank.txt"},
      {"quote\"s 'and' more.txt", "quote\"s 'and' more.txt", "quote\"s 'and' more.txt"},
      {"a;b; touch pwned", "a;b; touch pwned", "a;b; touch pwned"},
      {"$(touch pwned)`touch pwned`", "$(touch pwned)`touch pwned`", "$(touch pwned)`touch pwned`"},
      {"-x", "-x", "./-x"},
      {"--help", "--help", "./--help"},
      {"拍片M3.docx", "拍片M3.docx", "拍片M3.docx"},
      {targets::kLifeRgoo, "LIFE/PRGOO.PNG", "LIFE/PRGOO.PNG"},
      {targets::kLife, "", "LIFE"},
      {(dir / "abs path.txt").string(), (dir / "abs path.txt").string(),
       (dir / "abs path.txt").string()},
      {"https://www.youtube.com/watch?v=aqz-KE-bpKQ&t=1;$(touch pwned)", "",
       "https://www.youtube.com/watch?v=aqz-KE-bpKQ&t=1;$(touch pwned)"},
      {st.settings.targets.system_info, "", st.settings.targets.system_info},
  };
  for (const Case& c : cases)
    if (!c.file.empty()) std::ofstream(c.file) << "x";
  std::string out = console([&] {
    for (const Case& c : cases) open_target(st, c.target);
  });
  EXPECT_EQ(out, "");
  auto got = wait_runs(dir / "launched.log", std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  // The launches run at once, so they may log in any order.
  for (const Case& c : cases) {
    std::vector<std::string> want = {"--new-window", c.argument};
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << "target " << c.target;
  }
  EXPECT_FALSE(fs::exists("pwned"));
  for (int i = 0; i < 500 && count_zombie_children() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(count_zombie_children(), 0);
}

TEST_F(PosixDesktop, MissingFileGivesItsLineAndLaunchesNothing) {
  // Even an existing path spelled like the drive-letter target is no drive here.
  fs::create_directories("D:/115/226/拍片M3.docx");
  const std::string missing[] = {targets::kTestDocx, targets::kPackageBatch, targets::kLifeCrab,
                                 targets::kFilmingDoc, "no such dir/-x"};
  for (const std::string& target : missing) {
    std::string out = console([&] { open_target(st, target); });
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("open \"" + target + "\""), std::string::npos) << out;
  }
  // A line end in the target (a commands file may hold one) stays inside
  // the one line.
  EXPECT_EQ(console([&] { open_target(st, "TEST\n.DOCX"); }),
            "open \"TEST\\n.DOCX\": No such file or directory\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(dir / "launched.log"));
}

TEST_F(PosixDesktop, LauncherThatCannotStartGivesTheTargetsLine) {
  desktop_shutdown(st.desk);
  st.settings.open_command = {(dir / "no-such-launcher").string()};
  init = desktop_init(desktop_settings(st.settings), st.desk);
  std::string out = console([&] { open_target(st, "https://example.org/"); });
  EXPECT_NE(out.find("open \"https://example.org/\""), std::string::npos) << out;
  EXPECT_NE(out.find("no-such-launcher"), std::string::npos) << out;
}

// A launcher that starts but then fails (xdg-open finds no application)
// is reported once it has ended; one that succeeds says nothing.
TEST_F(PosixDesktop, LauncherThatEndsWithAFailureIsReported) {
  struct Case {
    const char* name;
    const char* script;
    std::string line;  // empty: nothing is logged
  };
  const std::string launcher = (dir / "failing").string();
  const Case cases[] = {
      {"status 4", "#!/bin/sh\nexit 4\n",
       "open \"https://example.org/\": " + launcher + " ended with status 4"},
      {"killed", "#!/bin/sh\nkill -9 $$\n",
       "open \"https://example.org/\": " + launcher + " was ended by signal 9"},
      {"success", "#!/bin/sh\nexit 0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(launcher) << c.script;
    fs::permissions(launcher, fs::perms::owner_all);
    desktop_shutdown(st.desk);
    st.settings.open_command = {launcher};
    init = desktop_init(desktop_settings(st.settings), st.desk);
    std::string out = console([&] {
      open_target(st, "https://example.org/");
      // The line comes from the thread that reaps the launcher.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    EXPECT_EQ(out, c.line.empty() ? "" : c.line + "\n");
  }
}

TEST_F(PosixDesktop, StandbyLogsSleepWaitsOneSecondAndSuspendsOnce) {
  auto start = std::chrono::steady_clock::now();
  std::string out = console([&] { standby(st); });
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out, "sleep\n");
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  auto got = wait_runs(dir / "suspended.log", 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(runs(dir / "suspended.log"), (std::vector<std::vector<std::string>>{{"now"}}));
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(PosixDesktop, DriveSpaceAgreesWithDf) {
  DriveSpace space;
  ASSERT_TRUE(drive_space(st.desk, "C:", space).ok());
  ChildProcess df;
  ASSERT_TRUE(df.start({"df", "-B1", "--output=size,avail", dir.string()}));
  std::istringstream table(df.read_all(10));
  std::string header;
  std::getline(table, header);
  std::uint64_t size = 0, avail = 0;
  table >> size >> avail;
  EXPECT_EQ(space.total, size);
  // Other tests write to the same file system meanwhile.
  const double slack = 256.0 * (1 << 20);
  EXPECT_NEAR(double(space.free), double(avail), slack);
  EXPECT_EQ(space.used, space.total - space.free);

  EXPECT_FALSE(drive_space(st.desk, "D:", space).ok());
  desktop_shutdown(st.desk);
  st.settings.drive_c = (dir / "gone").string();
  init = desktop_init(desktop_settings(st.settings), st.desk);
  Status s = drive_space(st.desk, "C:", space);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find((dir / "gone").string()), std::string::npos) << s.message;
}

}  // namespace
