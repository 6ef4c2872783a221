#pragma once
// The token stage of the main loop: reads what the remote receiver sent and
// runs the command of the matching token.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct AppState;

// Reads at most one chunk from the receiver (only when two or more bytes
// wait), logs it and runs every token row it equals. Does nothing while the
// link is down. A failing port is reported and takes the link down.
void poll_link(AppState& st);

// The chunk as a byte-string literal: b'G01', b'LED\x01', b"it's".
std::string byte_literal(std::string_view bytes);

// Indices of the token rows (token_rows()) whose token equals the whole
// chunk, in table order.
std::vector<std::size_t> matching_rows(std::string_view chunk);
