// The composite actions over the recording fake.
#include <gtest/gtest.h>

#include "support/receiver.h"

#include "commands/desktop_steps.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "desktop/fake/fake_desktop.h"

namespace {

using Calls = std::vector<std::string>;

// A state with the recording fake in place of the desktop.
class Composites : public testing::Test {
 protected:
  void SetUp() override { fake.install(st); }
  // Members are destroyed in reverse order of declaration, so this one has to stay above the
  // state.
  FakeDesktop fake;  // outlives st
  AppState st;
};

TEST_F(Composites, CopyToClipboardSetsThenLogs) {
  ConsoleCapture console;
  copy_to_clipboard(st, "幾點 貼上 ✓");
  EXPECT_EQ(console.text(), "已複製到剪貼簿: 幾點 貼上 ✓\n");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_set 幾點 貼上 ✓"}));
  EXPECT_EQ(fake.clipboard, "幾點 貼上 ✓");
}

TEST_F(Composites, PastePastesWhateverTheClipboardHolds) {
  // The text goes straight into the fake, not through copy_to_clipboard, so the value returned can
  // only come from clipboard_get.
  fake.clipboard = "put there by another program";
  EXPECT_EQ(paste_from_clipboard(st), "put there by another program");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_get", "hotkey ctrl+v"}));
}

// A failed read gives an empty string and one log line, yet ctrl+v is still sent.
TEST_F(Composites, FailuresAreLoggedAndTheActionGoesOn) {
  fake.failing = {"clipboard_get"};
  ConsoleCapture console;
  EXPECT_EQ(paste_from_clipboard(st), "");
  EXPECT_EQ(console.text(), "clipboard_get failed: \n");
  EXPECT_EQ(fake.calls, (Calls{"clipboard_get", "hotkey ctrl+v"}));
}

TEST_F(Composites, StandbySuspendsAfterOneSecondWhereTheBackendCan) {
  ConsoleCapture console;
  standby(st);
  EXPECT_EQ(console.text(), "sleep\n");
  EXPECT_EQ(fake.calls, (Calls{"pause 1", "suspend"}));
}

TEST_F(Composites, StandbyWalksThePowerMenuWithoutSuspendAction) {
  // standby chooses its route by whether this operation is set. With it cleared, win+x, u and s
  // are sent instead, and the one-second pause falls before the last key.
  st.desk.suspend = nullptr;
  ConsoleCapture console;
  standby(st);
  EXPECT_EQ(console.text(), "sleep\n");
  EXPECT_EQ(fake.calls, (Calls{"hotkey win+x", "key u", "pause 1", "key s"}));
}

TEST_F(Composites, EmptyOperationIsReportedAsUnsupported) {
  // Without the fake the open operation is empty, and open_target has to log that instead of
  // calling it.
  AppState bare;  // no desktop installed
  ConsoleCapture console;
  open_target(bare, "TEST.PPTX");
  EXPECT_EQ(console.text(), "open \"TEST.PPTX\": unsupported on this desktop\n");
}

}  // namespace
