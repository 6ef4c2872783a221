#include "remote/tokens.h"

#include "app/state.h"

void poll_link(AppState& st) {
  if (st.glink != 1) return;  // no receiver: there is never a chunk
}
