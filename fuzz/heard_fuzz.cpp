// A recogniser's raw text: bytes a model file or a service decides (a
// byte-level vocabulary cut at a token limit, a JSON string), so any bytes
// at all. Whatever comes in, what is heard is one line of strict UTF-8
// without control characters, blanks around it or the key, and bounded, or
// nothing said; a text heard is never empty.
// Reader: heard_from.
// Needs: speech/heard.h
#include "base/console_text.h"
#include "fuzz/support/fuzz_support.h"
#include "speech/heard.h"

namespace {

constexpr const char* kKey = "KEY";

bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses whether the recogniser asks for Traditional
  // characters, so both paths see every text.
  const bool simplified = size > 0 && (data[0] & 1);
  const std::string raw(fuzz::bytes(data, size).substr(size > 0 ? 1 : 0));
  Recognition answer;
  answer.kind = Recognition::Text;
  answer.text = raw;
  answer.simplified = simplified;
  const Heard h = heard_from(answer, kKey);
  fuzz::check(h.kind == Heard::Kind::Text || h.kind == Heard::Kind::Unintelligible,
              "a text is heard or says nothing");
  fuzz::check(fuzz::valid_utf8(h.text), "strict UTF-8 out", h.text);
  fuzz::check(!has_control(h.text), "one line without control characters", h.text);
  fuzz::check(h.text.find(kKey) == std::string::npos, "the key never leaves", h.text);
  fuzz::check(h.text.size() <= kOutsideTextLimit * 4 + 40, "bounded", h.text);
  if (!h.text.empty())
    fuzz::check(h.text.front() != ' ' && h.text.back() != ' ', "no blanks around", h.text);
  if (h.kind == Heard::Kind::Text) fuzz::check(!h.text.empty(), "a text heard is not empty", raw);
  if (h.kind == Heard::Kind::Unintelligible) fuzz::check(h.text.empty(), "nothing is empty", raw);

  answer.kind = Recognition::Failed;
  const Heard e = heard_from(answer, kKey);
  fuzz::check(e.kind == Heard::Kind::ServiceFailed, "a failure stays one");
  fuzz::check(!has_control(e.text) && fuzz::valid_utf8(e.text), "an error is safe to show", e.text);
  fuzz::check(e.text.find(kKey) == std::string::npos, "the key never leaves an error", e.text);
  return 0;
}
