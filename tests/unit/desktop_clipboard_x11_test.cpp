// The clipboard as other X clients see it: xclip reads what the program
// set, and the program reads what xclip set.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "commands/desktop_steps.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "support/child_process.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#undef Status

namespace {

const std::string kText = "幾點 貼上 ✓";

// What `xclip -o` prints for the CLIPBOARD in the given target.
std::string xclip_read(const std::string& target) {
  ChildProcess xclip;
  if (!xclip.start({"xclip", "-o", "-selection", "clipboard", "-target", target})) return "<none>";
  std::string out = xclip.read_all(10);
  xclip.wait(10);
  return out;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    Status s = desktop_init(desktop_settings(st.settings), st.desk);
    ASSERT_TRUE(s.ok()) << s.message;
  }
  void TearDown() override { desktop_shutdown(st.desk); }
  AppState st;
};

// xclip blocks until this process answers. The test's own thread only waits
// for xclip meanwhile and never calls into the desktop, as the main thread
// of the program does while it listens or waits for a web service.
TEST_F(Clipboard, AnotherClientReadsTheTextWhileTheProgramIsBusy) {
  copy_to_clipboard(st, kText);
  struct Case {
    const char* target;
    std::string want;  // empty: check the list below instead
  } cases[] = {
      {"UTF8_STRING", kText},
      {"TEXT", kText},
      {"STRING", "?? ?? ?"},  // no Chinese in Latin-1
      {"TARGETS", ""},
  };
  for (const Case& c : cases) {
    auto got = std::async(std::launch::async, [&] { return xclip_read(c.target); });
    ASSERT_EQ(got.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "xclip still waits for " << c.target;
    const std::string out = got.get();
    if (!c.want.empty()) {
      EXPECT_EQ(out, c.want) << c.target;
      continue;
    }
    for (const char* t : {"UTF8_STRING", "STRING", "TEXT", "TARGETS", "TIMESTAMP"})
      EXPECT_NE(out.find(t), std::string::npos) << t << " missing from " << out;
  }
  // Our own read takes the text from the owner, not through the server.
  EXPECT_EQ(clipboard_get(st), kText);
}

// The owner's thread ends with the desktop: nobody is left to answer, and
// the next owner serves its own text.
TEST_F(Clipboard, ShutdownEndsTheOwnerAndAnotherStartsAfresh) {
  copy_to_clipboard(st, "first");
  auto start = std::chrono::steady_clock::now();
  desktop_shutdown(st.desk);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(xclip_read("UTF8_STRING"), "") << "the clipboard outlived its owner";
  ASSERT_TRUE(desktop_init(desktop_settings(st.settings), st.desk).ok());
  copy_to_clipboard(st, "second");
  EXPECT_EQ(xclip_read("UTF8_STRING"), "second");
}

TEST_F(Clipboard, ReadsTextAnotherClientOwns) {
  std::string got = "unchanged";
  ASSERT_TRUE(st.desk.clipboard_get(got).ok());
  EXPECT_EQ(got, "") << "nobody owns the clipboard yet";

  // Short text in one piece, and text large enough that xclip sends it in
  // increments.
  std::string large;
  for (int i = 0; large.size() < (3u << 20); ++i) large += kText + std::to_string(i) + "\n";
  for (const std::string& text : {kText, large}) {
    copy_to_clipboard(st, "ours");
    ChildProcess xclip;
    ASSERT_TRUE(xclip.start({"xclip", "-quiet", "-i", "-selection", "clipboard"}, true));
    for (std::size_t off = 0; off < text.size();) {
      ssize_t n = write(xclip.in, text.data() + off, text.size() - off);
      ASSERT_GT(n, 0);
      off += std::size_t(n);
    }
    xclip.close_input();
    // Wait until xclip has taken the clipboard from us.
    for (int i = 0; i < 200 && clipboard_get(st) == "ours"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(clipboard_get(st), text) << "text of " << text.size() << " bytes";
    xclip.stop();
  }
}

TEST_F(Clipboard, OwnerThatNeverAnswersGivesUpAfterOneSecond) {
  Display* silent = XOpenDisplay(nullptr);
  ASSERT_NE(silent, nullptr);
  Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
  XSync(silent, False);

  std::string got;
  auto start = std::chrono::steady_clock::now();
  Status s = st.desk.clipboard_get(got);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("clipboard_get"), std::string::npos) << s.message;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(10));
  XCloseDisplay(silent);
}

}  // namespace
