// Outside text on its way to the console and the clipboard: whatever the
// bytes, the console form holds no control character, the pasted form no
// control character and no line end, and a cut text is bounded.
// Reader: visible_text, one_line_text, cut_text.
// Needs: base/console_text.h
#include "base/console_text.h"
#include "fuzz/support/fuzz_support.h"

namespace {

bool has_control_byte(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
bool has_c1(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xC2 && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  const std::string shown_text = visible_text(in);
  fuzz::check(!has_control_byte(shown_text) && !has_c1(shown_text),
              "the console form holds no control character", shown_text);
  fuzz::check(fuzz::valid_utf8(shown_text), "the console form is UTF-8", shown_text);
  const std::string pasted = one_line_text(in);
  fuzz::check(!has_control_byte(pasted) && !has_c1(pasted), "the pasted form is one plain line",
              pasted);
  fuzz::check(fuzz::valid_utf8(pasted), "the pasted form is UTF-8", pasted);
  const std::string cut = cut_text(in, 16);
  fuzz::check(cut.size() <= 16 * 4 + 40, "a cut text is bounded", cut);
  fuzz::check(cut == in || cut.find("…（省略 ") != std::string::npos, "a cut says so", cut);
  return 0;
}
