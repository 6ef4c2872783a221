// The answer of the google recognition service: any status and any body give
// one of the three outcomes and never an exception. Input: the HTTP status
// on the first line (decimal), then the body.
// Reader: parse_google_answer.
// Needs: speech/recognize.h
#include "fuzz/support/fuzz_support.h"
#include "speech/recognize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::bytes(data, size);
  const long status = fuzz::status_line(rest);
  const Recognition r = parse_google_answer(status, std::string(rest));
  fuzz::check(r.kind == Recognition::Text || r.kind == Recognition::Unintelligible ||
                  r.kind == Recognition::Failed,
              "one of the three outcomes");
  return 0;
}
