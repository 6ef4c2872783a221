#pragma once
// Link set-up of the remote receiver: which port ("com.txt"), opening it,
// the link probe, losing the link, and closing it at shutdown.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "remote/serial.h"

struct AppState;

// The receiver's port speed.
constexpr int kBaudRate = 9600;  // baud

// What the first line of "com.txt" is, from the file's bytes. The whole
// content must be UTF-8; the line ends at LF, CR or CR LF and is taken as it
// stands (blanks and a byte-order mark stay).
struct ComLine {
  bool ok = false;
  std::string line;   // the first line, without its line end (when ok)
  std::string error;  // why the bytes are not a text (when not ok)
};
ComLine com_first_line(std::string_view bytes);

// How much of "com.txt" is read: its first line must end within these bytes.
constexpr std::size_t kComReadLimit = 4096;

// Reads "com.txt" of the working directory, logs its first line and sets
// port_name to it. A missing or unreadable file, one that is not a regular
// file or whose first line is longer than kComReadLimit bytes is logged and
// leaves port_name; the logged line is returned (empty when the file named a
// port).
std::string read_com_file(AppState& st);

// Opens `port` with the receiver's settings; logs the outcome. None when the
// port does not open; then `failure`, when given, receives the reason.
std::optional<SerialPort> open_receiver_port(const std::string& port,
                                             std::string* failure = nullptr);

// Start-up: read_com_file, open_receiver_port(port_name), then `ser` and
// `link_up`; reports whether the receiver is linked, or why not.
void link_setup(AppState& st);

// Logs "linking..." and sends the link probe "ver". Only with the link up.
void send_probe(AppState& st);

// The open port failed (hang-up, read or write error): logs one line with
// `error`, stops the watcher, closes the port and takes the link down until
// the port opens again (see link_watch_begin).
void link_lost(AppState& st, const std::string& error);

// After start-up: with the link up, starts the watcher that calls `wake`
// (from its own thread) when the receiver sends, so the idle main loop runs
// a pass. With the link down, and again whenever it is lost, the port is
// tried quietly in the background (remote/link_retry.h); `wake` then says
// that it opened.
void link_watch_begin(AppState& st, std::function<void()> wake);

// Between passes: adopts the port that the background retry opened, logs
// "✓ 成功連線到 PORT", reports the link up and watches it. Nothing while
// the link is up or the port is still missing.
void link_relink(AppState& st);

// Shutdown: stops the retry and the watcher, then closes the port if the
// link is up.
void link_close(AppState& st);
