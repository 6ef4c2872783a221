// The raw text of the local recogniser: bytes a model file decides (a
// byte-level vocabulary, cut at a token limit), so any bytes at all. Whatever
// comes in, the outcome is strict UTF-8 without blanks around it, and a text
// only when something is left.
// Reader: local_transcript.
// Needs: speech/recognize_local.h
#include "fuzz/support/fuzz_support.h"
#include "speech/recognize_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Recognition r = local_transcript(std::string(fuzz::bytes(data, size)));
  fuzz::check(r.kind != Recognition::Failed, "the text alone never fails");
  fuzz::check(fuzz::valid_utf8(r.text), "strict UTF-8 out", r.text);
  if (r.kind == Recognition::Unintelligible) {
    fuzz::check(r.text.empty(), "nothing heard has no text", r.text);
  } else {
    fuzz::check(!r.text.empty(), "a text is not empty");
    const char* blanks = " \t\r\n";
    fuzz::check(std::string_view(blanks).find(r.text.front()) == std::string_view::npos &&
                    std::string_view(blanks).find(r.text.back()) == std::string_view::npos,
                "no blanks around the text", r.text);
  }
  return 0;
}
