// The composite actions over the recording fake.
#include <gtest/gtest.h>

#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/fake/fake_desktop.h"

namespace {

using Calls = std::vector<std::string>;

TEST(Composites, CopyToClipboardSetsThenLogs) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  testing::internal::CaptureStdout();
  copy_to_clipboard(st, "幾點 貼上 ✓");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "已複製到剪貼簿: 幾點 貼上 ✓\n");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_set 幾點 貼上 ✓"}));
  EXPECT_EQ(fake.clipboard, "幾點 貼上 ✓");
}

TEST(Composites, PastePastesWhateverTheClipboardHolds) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  fake.clipboard = "put there by another program";
  EXPECT_EQ(paste_from_clipboard(st), "put there by another program");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_get", "hotkey ctrl+v"}));
}

TEST(Composites, FailuresAreLoggedAndTheActionGoesOn) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  fake.failing = {"clipboard_get"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(paste_from_clipboard(st), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "clipboard_get failed: \n");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_get", "hotkey ctrl+v"}));
}

TEST(Composites, StandbySuspendsAfterOneSecondWhereTheBackendCan) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  testing::internal::CaptureStdout();
  standby(st);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sleep\n");
  EXPECT_EQ(fake.calls, (Calls{"pause 1", "suspend"}));
}

TEST(Composites, StandbyWalksThePowerMenuWithoutSuspendAction) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  st.desk.suspend = nullptr;
  testing::internal::CaptureStdout();
  standby(st);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sleep\n");
  EXPECT_EQ(fake.calls, (Calls{"hotkey win+x", "key u", "pause 1", "key s"}));
}

TEST(Composites, EmptyOperationIsReportedAsUnsupported) {
  AppState st;
  testing::internal::CaptureStdout();
  open_target(st, "TEST.PPTX");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "open \"TEST.PPTX\": unsupported on this desktop\n");
}

}  // namespace
