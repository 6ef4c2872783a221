// Set-up shared by every fuzz target. The readers report problems on the
// console; thousands of inputs a second would flood the terminal and slow
// the run to the speed of the terminal, so standard output goes to
// /dev/null unless MERU_FUZZ_STDOUT=1 (useful when replaying one crash input).
// libFuzzer itself reports on standard error, which stays.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* keep = std::getenv("MERU_FUZZ_STDOUT");
  if (!keep || std::strcmp(keep, "1") != 0) {
    if (!std::freopen("/dev/null", "w", stdout)) std::perror("MERU fuzz: /dev/null");
  }
  return 0;
}
