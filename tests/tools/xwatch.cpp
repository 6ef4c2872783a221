// Watches an X window until some rectangles of it show given pixels, all in
// the same picture, for tests that must see something that is on screen for
// only a moment: a screenshot program started for every look is too slow
// on a loaded machine, one request to the X server per look is not.
//
//   xwatch WINDOW-ID TIMEOUT-S X Y FILE.ppm [X Y FILE.ppm ...]
//
// Each FILE.ppm is a binary PPM (maxval 255) of what must show at X,Y.
// Prints "shown" and exits 0 once every rectangle shows its pixels; exits 1
// with "never shown" when TIMEOUT-S seconds pass first, 2 on bad use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Expected {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<unsigned char> rgb;  // w * h triples
};

bool read_ppm(const char* path, Expected& e) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> e.w >> e.h >> maxval) || magic != "P6" || maxval != 255) return false;
  in.get();  // the one white-space character before the samples
  e.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return e.w > 0 && e.h > 0 && e.rgb.size() == static_cast<size_t>(e.w) * e.h * 3;
}

// The 8-bit value of one colour channel of a pixel, from the visual's mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

bool shows(XImage* img, int ox, int oy, const Expected& e) {
  for (int y = 0; y < e.h; ++y)
    for (int x = 0; x < e.w; ++x) {
      const unsigned long p = XGetPixel(img, e.x - ox + x, e.y - oy + y);
      const unsigned char* want = &e.rgb[(static_cast<size_t>(y) * e.w + x) * 3];
      if (channel(p, img->red_mask) != want[0] || channel(p, img->green_mask) != want[1] ||
          channel(p, img->blue_mask) != want[2])
        return false;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) {
    std::fprintf(stderr, "usage: xwatch WINDOW-ID TIMEOUT-S X Y FILE.ppm [X Y FILE.ppm ...]\n");
    return 2;
  }
  const Window win = std::strtoul(argv[1], nullptr, 0);
  const double timeout_s = std::atof(argv[2]);
  std::vector<Expected> want;
  int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
  for (int i = 3; i + 2 < argc; i += 3) {
    Expected e;
    e.x = std::atoi(argv[i]);
    e.y = std::atoi(argv[i + 1]);
    if (!read_ppm(argv[i + 2], e)) {
      std::fprintf(stderr, "xwatch: %s is not a binary PPM\n", argv[i + 2]);
      return 2;
    }
    left = std::min(left, e.x);
    top = std::min(top, e.y);
    right = std::max(right, e.x + e.w);
    bottom = std::max(bottom, e.y + e.h);
    want.push_back(std::move(e));
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xwatch: cannot open the display\n");
    return 2;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeout_s));
  // One picture of the rectangles' bounding box a look, a few milliseconds
  // apart: quick enough for what shows for a tenth of a second.
  while (std::chrono::steady_clock::now() < deadline) {
    XImage* img = XGetImage(dpy, win, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (img) {
      const bool all = std::all_of(want.begin(), want.end(),
                                   [&](const Expected& e) { return shows(img, left, top, e); });
      XDestroyImage(img);
      if (all) {
        std::printf("shown\n");
        XCloseDisplay(dpy);
        return 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("never shown\n");
  XCloseDisplay(dpy);
  return 1;
}
