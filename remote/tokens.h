#pragma once
// Reading the remote receiver's tokens: what one look at its port finds. The
// token stage of the main loop (commands/dispatch.h) logs the chunk and runs
// its rows.
#include <string>
#include <string_view>

struct AppState;

// What one look at the receiver's port found.
struct TokenRead {
  enum class Kind {
    None,    // the link is down, or fewer than two bytes wait
    Chunk,   // chunk: every byte that waited, as it came
    Failed,  // error: the port failed (hang-up, read error); the link is still up
  };
  Kind kind = Kind::None;
  std::string chunk;
  std::string error;
};

// Reads at most one chunk, and only when two or more bytes wait: a lone
// byte stays for a later look. Never blocks.
TokenRead read_token(AppState& st);

// The token stage's pass is over, however it ended: the link watcher may
// wake the idle loop again for the next chunk.
void token_pass_done(AppState& st);

// The chunk as a byte-string literal: b'G01', b'LED\x01', b"it's".
std::string byte_literal(std::string_view bytes);
