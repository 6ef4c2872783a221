// The view-count lookup reads a watch page from the network and takes the
// video id from a URL in the settings. Input lines: the URL, the main domain
// (empty: the built-in one), the Content-Type; the rest is the page.
// Readers: extract_video_id, decode_page_text, find_view_count,
// format_view_count.
// Needs: reports/view_count.h
#include <stdexcept>

#include "core/settings.h"
#include "fuzz/support/fuzz_support.h"
#include "reports/view_count.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::bytes(data, size);
  const std::string url = fuzz::take_line(rest);
  const std::string domain = fuzz::take_line(rest);
  const std::string content_type = fuzz::take_line(rest);
  const std::string page(rest);

  Settings settings;
  // A settings file is UTF-8 (the loader rejects anything else).
  if (!domain.empty() && fuzz::valid_utf8(domain)) settings.main_domain = domain;
  if (const auto id = extract_video_id(settings, url)) {
    fuzz::check(!id->empty() && url.find(*id) != std::string::npos, "the id is part of the URL",
                *id);
  }

  const std::string text = decode_page_text(page, content_type);
  fuzz::check(fuzz::valid_utf8(text), "the decoded page is valid UTF-8");
  std::optional<std::string> digits;
  try {
    digits = find_view_count(text);
  } catch (const std::runtime_error&) {
    return 0;  // the engine gave up (match limit): the lookup reports it as an error
  }
  if (digits) {
    fuzz::check(text.find(*digits) != std::string::npos, "the count is read from the page");
    // Found digits always format, unless there are more than any real count
    // has: the lookup reports those as an error sentence.
    std::string shown;
    try {
      shown = format_view_count(*digits);
    } catch (const std::out_of_range&) {
      return 0;
    }
    fuzz::check(!shown.empty() && shown.find_first_not_of("0123456789,") == std::string::npos,
                "the count shows as ASCII digits and commas", shown);
    fuzz::check(shown.size() <= kMaxCountDigits + kMaxCountDigits / 3, "a count of sane length",
                shown);
  }
  return 0;
}
