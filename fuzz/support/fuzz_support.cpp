// Set-up shared by every fuzz target. The readers report problems on the
// console; thousands of inputs a second would flood the terminal and slow
// the run to the speed of the terminal, so the console log goes nowhere
// unless MERU_FUZZ_STDOUT=1 (useful when replaying one crash input).
// libFuzzer itself reports on standard error, which stays.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/log.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* keep = std::getenv("MERU_FUZZ_STDOUT");
  if (!keep || std::strcmp(keep, "1") != 0) set_log_sink([](std::string_view) {});
  return 0;
}
