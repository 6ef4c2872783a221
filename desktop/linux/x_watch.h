#pragma once
// Watching the backend's X connection while the main loop sleeps: other
// programs ask for the clipboard whenever they like (the application that
// got Ctrl+V asks after the command has ended), and only our own wait on
// the connection answers them. A small thread sleeps in poll() on the
// connection and wakes the main loop, which then serves the request on its
// own thread. The thread never touches the connection's data.
#include <functional>
#include <memory>

struct XWatch;
using XWatchPtr = std::unique_ptr<XWatch, void (*)(XWatch*)>;  // stops and joins the thread

// A watcher of `fd` (the X connection), idle until armed; empty when no
// thread could be started.
XWatchPtr x_watch_start(int fd);
// The next time `fd` turns readable, `wake` is called once.
void x_watch_arm(XWatch& w, std::function<void()> wake);
