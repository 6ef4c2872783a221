// The composite actions over the recording fake.
#include <gtest/gtest.h>

#include "support/receiver.h"

#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/fake/fake_desktop.h"

namespace {

using Calls = std::vector<std::string>;

TEST(Composites, CopyToClipboardSetsThenLogs) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  ConsoleCapture console;
  copy_to_clipboard(st, "幾點 貼上 ✓");
  EXPECT_EQ(console.text(), "已複製到剪貼簿: 幾點 貼上 ✓\n");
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
  ConsoleCapture console;
  EXPECT_EQ(paste_from_clipboard(st), "");
  EXPECT_EQ(console.text(), "clipboard_get failed: \n");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_get", "hotkey ctrl+v"}));
}

TEST(Composites, StandbySuspendsAfterOneSecondWhereTheBackendCan) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  ConsoleCapture console;
  standby(st);
  EXPECT_EQ(console.text(), "sleep\n");
  EXPECT_EQ(fake.calls, (Calls{"pause 1", "suspend"}));
}

TEST(Composites, StandbyWalksThePowerMenuWithoutSuspendAction) {
  AppState st;
  FakeDesktop fake;
  fake.install(st);
  st.desk.suspend = nullptr;
  ConsoleCapture console;
  standby(st);
  EXPECT_EQ(console.text(), "sleep\n");
  EXPECT_EQ(fake.calls, (Calls{"hotkey win+x", "key u", "pause 1", "key s"}));
}

TEST(Composites, EmptyOperationIsReportedAsUnsupported) {
  AppState st;
  ConsoleCapture console;
  open_target(st, "TEST.PPTX");
  EXPECT_EQ(console.text(), "open \"TEST.PPTX\": unsupported on this desktop\n");
}

}  // namespace
