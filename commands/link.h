#pragma once
// The receiver's link as the user sees it: the console lines and the 遙控
// row's reports of setting it up, of the probe, and of what the link itself
// tells (remote/receiver.h). The token stage (commands/dispatch.h) runs the
// chunks.
#include <functional>

struct AppState;
struct ReceiverEvent;

// Start-up: reads "com.txt" and logs its first line (control characters made
// visible) or why it names no port, then opens the port (COM7 when the file
// names none) and logs "✓ 成功連線到 PORT" or why not; reports the link up, or
// why it is down.
void link_setup(AppState& st);

// Whether the receiver's port is open.
bool link_up(const AppState& st);

// Logs "linking..." and sends the link probe "ver". Nothing while the link
// is down; a failed write takes it down (see show_link_event).
void send_probe(AppState& st);

// After start-up: `wake` (called from the link's own threads) runs a pass of
// the idle loop when the receiver sends, and when its port opens again
// while the link is down. Logs why the port is not watched, if it is not.
void link_watch_begin(AppState& st, std::function<void()> wake);

// The console lines and report of the link coming up ("✓ 成功連線到 PORT")
// and going down ("✗ 遙控接收器斷線，不再讀取 (link lost): WHY"). Nothing for
// none and for a chunk.
void show_link_event(AppState& st, const ReceiverEvent& e);

// Shutdown: the link's threads stop, then its port closes.
void link_close(AppState& st);
