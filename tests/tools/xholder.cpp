// xholder: another program on the display, for the hotkey tests. It maps a
// window of its own and takes the input focus, so MERU's window is not the
// one keys go to; with a chord ("ctrl+alt+t") it also grabs that chord on
// the root window first, as a desktop's own shortcut would. Prints "ready"
// once the server has done both, then prints "key" for each key event its
// window gets, and runs until killed.
// Usage: xholder [MODIFIERS+KEY]
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xholder: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(dpy);
  if (argc == 2) {
    unsigned mask = 0;
    std::string chord = argv[1];
    for (std::size_t plus; (plus = chord.find('+')) != std::string::npos;) {
      const std::string m = chord.substr(0, plus);
      mask |= m == "ctrl"    ? ControlMask
              : m == "alt"   ? Mod1Mask
              : m == "shift" ? ShiftMask
                             : Mod4Mask;
      chord.erase(0, plus + 1);
    }
    const KeySym sym = XStringToKeysym(chord.c_str());
    XGrabKey(dpy, XKeysymToKeycode(dpy, sym), mask, root, True, GrabModeAsync, GrabModeAsync);
  }
  Window win = XCreateSimpleWindow(dpy, root, 0, 0, 200, 100, 0, 0, 0);
  XSelectInput(dpy, win, KeyPressMask | StructureNotifyMask);
  XMapRaised(dpy, win);
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify) break;
  }
  XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
  XSync(dpy, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == KeyPress) {
      std::printf("key\n");
      std::fflush(stdout);
    }
  }
}
