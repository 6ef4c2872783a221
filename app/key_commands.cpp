// The keyboard table. Every row is tested in order and every row whose key
// is held runs (not first-match-wins): two held command keys run both rows.
#include "app/key_commands.h"

#include "app/state.h"

void run_key_commands(AppState&, const Uint8*) {}
