#pragma once
// The link watcher: a thread that sleeps until the receiver's port has a
// chunk for the token stage (or hangs up) and then calls `wake`, so the main
// loop can sleep while nothing happens instead of polling the port.
//
// After each call of `wake` the watcher waits for link_watch_rearm, which the
// token stage calls at the end of every pass: bytes that wait unread during
// a long command (a pause, speech) wake the loop once, not in a spin. A lone
// byte, which the token stage leaves in the buffer, does not wake it at all.
// The watcher only reads the port's state; it never reads bytes and never
// touches AppState. After a hang-up it calls `wake` one last time and ends.
#include <functional>
#include <memory>

#include "base/status.h"
#include "remote/serial.h"

struct LinkWatch;

// Starts watching `port`, which must stay open until link_watch_stop.
Status link_watch_start(const SerialPort& port, std::function<void()> wake,
                        std::shared_ptr<LinkWatch>& out);
// The token stage has run a pass: the next chunk may wake the loop again.
void link_watch_rearm(LinkWatch& w);
// Stops the thread and waits for it; the port may be closed afterwards.
void link_watch_stop(LinkWatch& w);
