#pragma once
// The token table of the remote receiver (remote/token_table.cpp).
#include <span>
#include <string_view>

struct AppState;

struct TokenRow {
  std::string_view token;        // the exact bytes of one chunk
  void (*action)(AppState& st);  // runs to its end on the main loop's thread
};

// Every row, in the order the chunks are compared with them.
std::span<const TokenRow> token_rows();
