#pragma once
// The token stage of the main loop: reads what the remote receiver sent and
// hands the chunk to the button commands.
#include <functional>
#include <string>
#include <string_view>

struct AppState;

// Runs the commands of one chunk from the receiver.
using ButtonCommands = std::function<void(AppState& st, std::string_view chunk)>;

// Reads at most one chunk from the receiver (only when two or more bytes
// wait), logs it and runs `run_buttons` on it. Does nothing while the link
// is down. A failing port is reported and takes the link down.
void poll_link(AppState& st, const ButtonCommands& run_buttons);

// The chunk as a byte-string literal: b'G01', b'LED\x01', b"it's".
std::string byte_literal(std::string_view bytes);
