#pragma once
// The receiver coming back: while the link is down, a thread of its own
// tries to open the port again every kLinkRetryInterval, quietly (a port
// that is still missing says nothing), so an adapter that was unplugged
// and plugged back, or one plugged in after start-up, links without a
// restart. Once the port opens the thread hands it over, calls `wake` and
// ends; the main loop adopts the port between two passes. The thread never
// touches AppState and its only wait is one that link_retry_stop ends.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "remote/serial.h"

struct LinkRetry;

// How long the thread waits between two attempts.
inline constexpr std::chrono::milliseconds kLinkRetryInterval{2000};

// Tries `port` at `baud` every kLinkRetryInterval until it opens or the
// retry stops.
std::shared_ptr<LinkRetry> link_retry_start(const std::string& port, int baud,
                                            std::function<void()> wake);
// The port the thread opened, once; none before that (never blocks).
std::optional<SerialPort> link_retry_take(LinkRetry& r);
// Stops the thread and waits for it; a port it opened and nobody took is closed.
void link_retry_stop(LinkRetry& r);
