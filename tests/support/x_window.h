#pragma once
// The X window behind a test's SDL window, seen over an X connection of the
// test's own: to wait until the window is mapped, read its pixels back or
// send it key events. Include this after every other header: Xlib's macros
// (None, Status, Bool) clash with names elsewhere.
#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

struct XWindowView {
  Display* dpy = nullptr;
  Window window = 0;

  XWindowView() = default;
  XWindowView(const XWindowView&) = delete;
  XWindowView& operator=(const XWindowView&) = delete;
  ~XWindowView() { close(); }

  // Finds the X window of `w` and opens the connection; fails the current
  // test where either cannot be done (call it in ASSERT_NO_FATAL_FAILURE).
  void attach(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(w, &info)) << SDL_GetError();
    window = info.info.x11.window;
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
  }

  // Whether the window is mapped, once SDL has handled what waited.
  bool viewable() {
    SDL_PumpEvents();
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, window, &attrs);
    return attrs.map_state == IsViewable;
  }

  // Waits up to `tries` × 20 ms for the window to be mapped.
  void wait_viewable(int tries) {
    for (int i = 0; i < tries && !viewable(); ++i) SDL_Delay(20);
  }

  // The window's pixels in `r` as the X server holds them (what was
  // presented, not what was drawn into memory), row by row, 0xRRGGBB each.
  std::vector<unsigned long> pixels(SDL_Rect r) {
    XSync(dpy, False);
    std::vector<unsigned long> rgb;
    XImage* img = XGetImage(dpy, window, r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
    if (!img) return rgb;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) rgb.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return rgb;
  }

  void close() {
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
  }
};
