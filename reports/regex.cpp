/*
 * Runs PCRE2 searches for callers that compile a pattern once and pass it with match data to each
 * search. Both searches go through match, which returns no negative code but "no match" and throws
 * on the rest. Each search overwrites the match data, so a found group is returned as a copy.
 */
#include "reports/regex.h"

#include <cctype>
#include <stdexcept>

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  if (pcre2_get_error_message(code, buf, sizeof buf) < 0)
    return "regex error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf);
}

int match(const pcre2_code* code, pcre2_match_data* md, std::string_view subject,
          std::size_t offset, uint32_t options) {
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             offset, options, md, nullptr);
  // A result of 0 is still a match: the pattern has more groups than the match data holds, but the
  // first is filled in.
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) throw std::runtime_error(pcre2_message(rc));
  return rc;
}

}  // namespace

RegexCode regex_compile(const std::string& pattern, uint32_t options, bool jit) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  RegexCode code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               options, &err, &offset, nullptr));
  if (!code) throw std::runtime_error("regex " + pattern + ": " + pcre2_message(err));
  if (jit) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  return code;
}

RegexMatch regex_match_data() {
  RegexMatch md(pcre2_match_data_create(2, nullptr));
  if (!md) throw std::runtime_error("out of memory");
  return md;
}

std::optional<std::string> regex_first_group(const pcre2_code* code, pcre2_match_data* md,
                                             std::string_view subject, uint32_t options,
                                             std::size_t offset, std::size_t* match_start) {
  if (match(code, md, subject, offset, options) == PCRE2_ERROR_NOMATCH) return std::nullopt;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  if (match_start) *match_start = ov[0];
  // Offsets come in pairs, the whole match and then group 1: (\d+) views on "12 views" gives 0, 8,
  // 0, 2, hence "12". The group must take part in every match; an unset one has an offset past the
  // end, and substr throws.
  return std::string(subject.substr(ov[2], ov[3] - ov[2]));
}

bool regex_matches(const pcre2_code* code, pcre2_match_data* md, std::string_view subject,
                   std::size_t offset, uint32_t options) {
  return match(code, md, subject, offset, options) != PCRE2_ERROR_NOMATCH;
}

std::string regex_literal(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Bytes of multi-byte UTF-8 characters pass unescaped, and letters must too, since \d would
    // mean a digit.
    if (c < 0x80 && !std::isalnum(c)) out += '\\';
    out += static_cast<char>(c);
  }
  return out;
}
