// MERU, the voice-controlled computer: entry point. Takes no arguments and
// works in its working directory.
#include "app/startup.h"
#include "base/log.h"
#include "core/state.h"

int main() {
  log_init();
  AppState st;
  return run_meru(st);
}
