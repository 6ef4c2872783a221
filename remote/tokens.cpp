#include "remote/tokens.h"

#include <cstdio>

#include "core/state.h"
#include "remote/link_watch.h"
#include "remote/serial.h"

std::string byte_literal(std::string_view bytes) {
  const bool single = bytes.find('\'') != std::string_view::npos;
  const bool dbl = bytes.find('"') != std::string_view::npos;
  const char quote = single && !dbl ? '"' : '\'';
  std::string out = "b";
  out += quote;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  out += quote;
  return out;
}

TokenRead read_token(AppState& st) {
  TokenRead r;
  if (!st.link_up || !st.ser) return r;  // no receiver: there is never a chunk
  std::size_t waiting = 0;
  Status s = serial_waiting(*st.ser, waiting);
  // Two, not three: a lone byte stays for a later pass (and spoils the next
  // token, as on the receiver's wire there is no framing).
  if (s && waiting < 2) return r;
  // Bytes that arrived since the first count belong to this chunk.
  if (s) s = serial_waiting(*st.ser, waiting);
  if (s) s = serial_read(*st.ser, waiting, r.chunk);
  if (!s) return {TokenRead::Kind::Failed, {}, s.message};
  r.kind = TokenRead::Kind::Chunk;
  return r;
}

void token_pass_done(AppState& st) {
  if (st.link_watch) link_watch_rearm(*st.link_watch);
}
