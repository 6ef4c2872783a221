// The main loop's rules, with a small key table of the test's own and real
// key events injected into a real SDL window on the test's X server.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "app/media.h"
#include "core/state.h"

// Xlib last: its macros (None, Status, Bool) clash with names above.
#include "support/x_window.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// What the test table saw, one entry per row that ran.
std::vector<std::string>* g_runs = nullptr;
// How long the '1' row takes, standing for a command that speaks.
int g_busy_ms = 0;
// Whether the '1' row asks the window to close while it runs.
bool g_close_while_busy = false;

void test_table(AppState&, const Uint8* keys) {
  if (keys[SDL_SCANCODE_1]) {
    g_runs->push_back("1");
    if (g_close_while_busy) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    SDL_Delay(g_busy_ms);
  }
  if (keys[SDL_SCANCODE_2]) g_runs->push_back("2");
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_runs = &runs;
    g_busy_ms = 0;
    g_close_while_busy = false;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(open_window(st)) << SDL_GetError();
    main_loop_init(st);
    ASSERT_NO_FATAL_FAILURE(view.attach(st.window));
    // Let the window map, then give it the keyboard focus.
    view.wait_viewable(50);
    XSetInputFocus(view.dpy, view.window, RevertToParent, CurrentTime);
    XSync(view.dpy, False);
    SDL_Delay(50);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  void TearDown() override {
    if (injector.joinable()) injector.join();
    view.close();
    if (st.window) SDL_DestroyWindow(st.window);
    SDL_Quit();
  }

  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(view.dpy, XKeysymToKeycode(view.dpy, sym), down, CurrentTime);
    XSync(view.dpy, False);
  }
  // A press as a person makes it: the key stays down long enough for the
  // loop to see it held when it handles the key-down.
  void tap(KeySym sym) {
    key(sym, true);
    sleep_ms(100);
    key(sym, false);
  }
  static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void quit_later(int ms) {
    sleep_ms(ms);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }

  AppState st;
  XWindowView view;  // the window as the X server holds it
  std::vector<std::string> runs;
  std::thread injector;
};

TEST_F(MainLoopTest, PressesMadeWhileACommandRunsAreDropped) {
  g_busy_ms = 800;
  injector = std::thread([this] {
    tap(XK_1);
    sleep_ms(200);  // the '1' command is now busy
    for (int i = 0; i < 3; ++i) tap(XK_2);
    quit_later(1500);
  });
  main_loop(st, {test_table, nullptr, nullptr});
  EXPECT_EQ(runs, std::vector<std::string>{"1"});
}

TEST_F(MainLoopTest, ACloseRequestArrivingDuringACommandEndsTheLoop) {
  g_busy_ms = 200;
  g_close_while_busy = true;
  injector = std::thread([this] { tap(XK_1); });
  main_loop(st, {test_table, nullptr, nullptr});  // returns only if the drain saw the close request
  EXPECT_TRUE(st.done);
  EXPECT_EQ(runs, std::vector<std::string>{"1"});
}

TEST_F(MainLoopTest, HeldCommandKeysRunEveryRowInTableOrder) {
  injector = std::thread([this] {
    key(XK_2, true);
    sleep_ms(200);
    key(XK_1, true);  // now both are held: row 1 runs before row 2
    sleep_ms(200);
    key(XK_1, false);
    key(XK_2, false);
    quit_later(300);
  });
  main_loop(st, {test_table, nullptr, nullptr});
  EXPECT_EQ(runs, (std::vector<std::string>{"2", "1", "2"}));
}

TEST_F(MainLoopTest, AKeyHeldDownRunsItsCommandOnce) {
  injector = std::thread([this] {
    key(XK_2, true);
    sleep_ms(1200);  // long enough for the server's auto-repeat to start
    key(XK_2, false);
    quit_later(200);
  });
  main_loop(st, {test_table, nullptr, nullptr});
  EXPECT_EQ(runs, std::vector<std::string>{"2"});
}

TEST_F(MainLoopTest, EscapeEndsTheLoopAfterTheSnapshotsCommands) {
  injector = std::thread([this] {
    key(XK_2, true);
    sleep_ms(200);
    key(XK_Escape, true);  // the snapshot holds 2 and Escape
    sleep_ms(150);
    key(XK_Escape, false);
    key(XK_2, false);
  });
  main_loop(st, {test_table, nullptr, nullptr});
  EXPECT_TRUE(st.done);
  EXPECT_EQ(runs, (std::vector<std::string>{"2", "2"}));
}

// The pixel at the window's centre as the X server shows it, 0xRRGGBB.
unsigned long centre_pixel(XWindowView& view) {
  XWindowAttributes attrs;
  XGetWindowAttributes(view.dpy, view.window, &attrs);
  const std::vector<unsigned long> p = view.pixels({attrs.width / 2, attrs.height / 2, 1, 1});
  return p.empty() ? ~0ul : p[0];
}

TEST_F(MainLoopTest, AWindowUncoveredByAnotherShowsItsFrameAgain) {
  SDL_Surface* surface = SDL_GetWindowSurface(st.window);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x60, 0xA0));
  present(st);
  unsigned long before = 0, covered = 0, after = 0;
  injector = std::thread([&] {
    sleep_ms(200);
    before = centre_pixel(view);
    // Another program's window over ours, then gone again; the X server
    // keeps nothing of what lay below it.
    XWindowAttributes attrs;
    XGetWindowAttributes(view.dpy, view.window, &attrs);
    Window root_child;
    int x = 0, y = 0;
    XTranslateCoordinates(view.dpy, view.window, attrs.root, 0, 0, &x, &y, &root_child);
    XSetWindowAttributes cover_attrs{};
    cover_attrs.override_redirect = True;
    cover_attrs.background_pixel = WhitePixel(view.dpy, DefaultScreen(view.dpy));
    const Window cover =
        XCreateWindow(view.dpy, attrs.root, x, y, attrs.width, attrs.height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &cover_attrs);
    XMapRaised(view.dpy, cover);
    XSync(view.dpy, False);
    sleep_ms(200);
    covered = centre_pixel(view);
    XDestroyWindow(view.dpy, cover);
    XSync(view.dpy, False);
    sleep_ms(300);
    after = centre_pixel(view);
    quit_later(0);
  });
  main_loop(st, {test_table, nullptr, nullptr});
  EXPECT_EQ(before, 0x2060A0u);
  EXPECT_NE(covered, 0x2060A0u) << "the cover did not hide the window";
  EXPECT_EQ(after, 0x2060A0u) << "the uncovered window was not drawn again";
}

TEST_F(MainLoopTest, TheTimerWakesTheIdleLoopWhenItsTimeHasCome) {
  // No event at all: only the timer's own time wakes the loop, which then
  // runs it again; without that wait's bound the loop would sleep forever.
  int calls = 0;
  LoopCommands commands{test_table, nullptr, nullptr};
  commands.timer = [&calls](AppState& s) {
    if (++calls == 4) s.done = true;
    return 20;
  };
  main_loop(st, commands);
  EXPECT_EQ(calls, 4);
}

TEST_F(MainLoopTest, APlaybackDeviceThatWentAwayIsHandedOnAndACaptureOneIsNot) {
  int lost = 0;
  LoopCommands commands{test_table, nullptr, nullptr};
  commands.output_lost = [&lost](AppState&) { ++lost; };
  for (const Uint8 capture : {Uint8{1}, Uint8{0}}) {
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.iscapture = capture;
    SDL_PushEvent(&removed);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  main_loop(st, commands);
  EXPECT_EQ(lost, 1);
}

}  // namespace
