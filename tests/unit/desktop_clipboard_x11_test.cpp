// The clipboard as other X clients see it: xclip reads what the program
// set, and the program reads what xclip set.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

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
    Status s = desktop_init(st);
    ASSERT_TRUE(s.ok()) << s.message;
  }
  void TearDown() override { desktop_shutdown(st); }
  AppState st;
};

TEST_F(Clipboard, AnotherClientReadsTheTextWhileTheProgramPauses) {
  copy_to_clipboard(st, kText);
  // xclip blocks until this process answers; it can only answer from pause().
  auto utf8 = std::async(std::launch::async, [] { return xclip_read("UTF8_STRING"); });
  auto start = std::chrono::steady_clock::now();
  pause(st, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1990));
  ASSERT_EQ(utf8.wait_for(std::chrono::seconds(0)), std::future_status::ready)
      << "xclip still waits after the pause";
  EXPECT_EQ(utf8.get(), kText);

  auto targets = std::async(std::launch::async, [] { return xclip_read("TARGETS"); });
  while (targets.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    pause(st, 0.05);
  std::string list = targets.get();
  for (const char* t : {"UTF8_STRING", "STRING", "TEXT", "TARGETS"})
    EXPECT_NE(list.find(t), std::string::npos) << t << " missing from " << list;

  auto latin = std::async(std::launch::async, [] { return xclip_read("STRING"); });
  while (latin.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pause(st, 0.05);
  EXPECT_EQ(latin.get(), "?? ?? ?");  // no Chinese in Latin-1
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
    for (int i = 0; i < 200 && clipboard_get(st) == "ours"; ++i) pause(st, 0.05);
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
