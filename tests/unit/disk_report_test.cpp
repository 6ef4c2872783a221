/*
 * Measures drive C through the fake desktop and checks each stage: the report text, the free-space
 * sentence, the value kept in AppState and the console lines. measure_drive_c only returns a
 * DiskSpace, while log_disk_report takes its own measurement and stores the free figure in
 * free_space_gib. When the drive cannot be queried, one line with the cause is logged and the
 * stored value stays.
 */
#include <gtest/gtest.h>

#include "commands/steps.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "reports/disk_report.h"
#include "support/receiver.h"

namespace {

// The expected texts say GB but count in units of 2^30 bytes: 1000000000000 / 2^30 gives the
// 931.32 of the last case.
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(DiskReport, ReportLinesAndSentenceFromTheDriveSpace) {
  struct Case {
    std::uint64_t total, free;
    const char* report;
    const char* sentence;
    double free_space_gib;
  };
  const Case cases[] = {
      {512 * kGiB, 312 * kGiB,
       "C 碟總容量: 512.00 GB\nC 碟剩餘空間: 312.00 GB\n已使用空間: 200.00 GB",
       "C碟剩餘空間: 312.00 G B", 312.0},
      {4 * kGiB, kGiB + kGiB / 2, "C 碟總容量: 4.00 GB\nC 碟剩餘空間: 1.50 GB\n已使用空間: 2.50 GB",
       "C碟剩餘空間: 1.50 G B", 1.5},
      // Values round to two decimals; a full drive shows nothing free.
      {1000000000000ull, 0, "C 碟總容量: 931.32 GB\nC 碟剩餘空間: 0.00 GB\n已使用空間: 931.32 GB",
       "C碟剩餘空間: 0.00 G B", 0.0},
  };
  for (const Case& c : cases) {
    AppState st;
    FakeDesktop fake;
    fake.install(st);
    // No case expects 99, so a changed value shows exactly which call wrote to the state.
    st.free_space_gib = 99;
    fake.drive.total = c.total;
    fake.drive.free = c.free;
    // Keeps the three figures consistent: 512 less 312 free gives the 200.00 used in the first
    // report.
    fake.drive.used = c.total - c.free;
    const DiskSpace space = measure_drive_c(st);
    EXPECT_EQ(disk_report_lines(space), c.report);
    EXPECT_DOUBLE_EQ(space.free_gib, c.free_space_gib);
    EXPECT_EQ(free_space_sentence(space.free_gib), c.sentence);
    EXPECT_DOUBLE_EQ(st.free_space_gib, 99) << "a measurement is a value; the report step keeps it";
    // Checked before log_disk_report runs, so the list holds the one query of measure_drive_c.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"drive_space C:"});
    ConsoleCapture console;
    log_disk_report(st);
    EXPECT_DOUBLE_EQ(st.free_space_gib, c.free_space_gib);
    EXPECT_EQ(console.lines().size(), 3u);
  }
}

TEST(DiskReport, DriveThatCannotBeQueriedGivesOneLineAndKeepsGbl) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  fake.failing.insert("drive_space");
  st.free_space_gib = 42.5;
  ConsoleCapture console;
  log_disk_report(st);
  const std::vector<std::string> lines = console.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& text = lines[0];
  EXPECT_NE(text.find("C 碟"), std::string::npos) << text;
  EXPECT_NE(text.find("drive_space failed"), std::string::npos) << text;  // the cause
  EXPECT_DOUBLE_EQ(st.free_space_gib, 42.5);
  EXPECT_EQ(free_space_sentence(st.free_space_gib), "C碟剩餘空間: 42.50 G B");

  AppState bare;  // a desktop that cannot measure drives at all
  bare.free_space_gib = 3;
  EXPECT_NE(disk_report_lines(measure_drive_c(bare)).find("unsupported"), std::string::npos);
  log_disk_report(bare);
  EXPECT_DOUBLE_EQ(bare.free_space_gib, 3);
}

}  // namespace
