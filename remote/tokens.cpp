#include "remote/tokens.h"

#include <cstdio>

#include "base/log.h"
#include "core/state.h"
#include "remote/link.h"
#include "remote/link_watch.h"

namespace {

// Tells the link watcher that this pass is over, however it ends.
struct PassDone {
  AppState& st;
  ~PassDone() {
    if (st.link_watch) link_watch_rearm(*st.link_watch);
  }
};

}  // namespace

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

void poll_link(AppState& st, const ButtonCommands& run_buttons) {
  if (!st.link_up || !st.ser) return;  // no receiver: there is never a chunk
  PassDone done{st};

  std::size_t waiting = 0;
  if (Status s = serial_waiting(*st.ser, waiting); !s) return link_lost(st, s.message);
  // Two, not three: a lone byte stays for a later pass (and spoils the next
  // token, as on the receiver's wire there is no framing).
  if (waiting < 2) return;
  // Bytes that arrived since the first count belong to this chunk.
  if (Status s = serial_waiting(*st.ser, waiting); !s) return link_lost(st, s.message);
  std::string chunk;
  if (Status s = serial_read(*st.ser, waiting, chunk); !s) return link_lost(st, s.message);

  log_line(byte_literal(chunk));
  run_buttons(st, chunk);
}
