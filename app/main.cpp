// MERU, the voice-controlled computer: entry point. Takes no arguments and
// works in its working directory.
#include "app/log.h"
#include "app/startup.h"
#include "app/state.h"

int main() {
  log_init();
  AppState st;
  return run_meru(st);
}
