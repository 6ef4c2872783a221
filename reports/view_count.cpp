#include "reports/view_count.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "base/find_bytes.h"
#include "base/utf8.h"
#include "core/settings.h"
#include "core/state.h"
#include "net/http.h"
#include "reports/decimal_digits.h"
#include "reports/regex.h"

namespace {

const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";
constexpr std::size_t kMaxPage = 16u << 20;  // a watch page is about 1-2 MB
constexpr long kMaxRedirects = 5;

// Whether the character that ends just before `pos` (a character boundary
// of valid UTF-8) is one an "N views" match is made of: a digit, a comma or
// white space, as the engine's `part` class decides.
bool may_precede_count_end(const pcre2_code* part, pcre2_match_data* md, std::string_view page,
                           std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(page[start]) & 0xC0) == 0x80) --start;
  const auto first = static_cast<unsigned char>(page[start]);
  if (first < 0x80) {
    return first == ',' || first == ' ' || (first >= '0' && first <= '9') ||
           (first >= '\t' && first <= '\r');
  }
  return regex_matches(part, md, page.substr(0, pos), start, PCRE2_NO_UTF_CHECK);
}

}  // namespace

std::optional<std::string> extract_video_id(const Settings& settings, const std::string& url) {
  // Byte-wise matching: a URL is taken as it is, valid UTF-8 or not.
  const std::string main = regex_literal(settings.main_domain);
  const std::string short_link = regex_literal(settings.short_domain);
  const std::string forms[] = {
      main + R"re(/shorts/([^/?]+))re",
      main + R"re(/watch\?v=([^&]+))re",
      short_link + R"re(/([^/?]+))re",
      main + R"re(/embed/([^/?]+))re",
  };
  for (const std::string& form : forms) {
    RegexCode code = regex_compile(form, 0, false);
    RegexMatch md = regex_match_data();
    if (auto id = regex_first_group(code.get(), md.get(), url)) return id;
  }
  return std::nullopt;
}

std::optional<std::string> find_view_count(const std::string& text) {
  // The third pattern also takes digit groups joined by commas, so
  // "1,234 views" is read whole rather than as its last group.
  struct Patterns {
    RegexCode quoted = regex_compile(R"re("viewCount":"(\d+)")re", PCRE2_UTF | PCRE2_UCP, true);
    RegexCode bare = regex_compile(R"re("viewCount":(\d+))re", PCRE2_UTF | PCRE2_UCP, true);
    RegexCode views = regex_compile(R"re((\d+(?:,\d+)*)\s+views)re", PCRE2_UTF | PCRE2_UCP, true);
    RegexCode part = regex_compile(R"re([\d,\s])re", PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED, true);
  };
  static const Patterns p;
  if (!is_valid_utf8(text)) throw std::runtime_error("page text is not valid UTF-8");

  // A page is megabytes of script, and the engine's own scan for a pattern
  // that starts with a quote or a digit stops at nearly every byte. Each
  // match must contain a fixed word, though, so the patterns are tried only
  // where that word stands, which gives the same first match.
  const std::string_view page(text);
  RegexMatch md = regex_match_data();
  constexpr std::string_view key = "\"viewCount\":";
  constexpr uint32_t here = PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK;
  std::optional<std::string> bare;
  for (std::size_t at = find_bytes(page, key, 0); at != std::string_view::npos;
       at = find_bytes(page, key, at + 1)) {
    if (auto d = regex_first_group(p.quoted.get(), md.get(), page, here, at)) return d;
    if (!bare) bare = regex_first_group(p.bare.get(), md.get(), page, here, at);
  }
  if (bare) return bare;

  // "N views": the engine searches a stretch that ends with each "views"
  // in turn and begins where no digit, comma or blank comes before it, so
  // no match can begin earlier.
  constexpr std::string_view views = "views";
  for (std::size_t at = find_bytes(page, views, 0); at != std::string_view::npos;
       at = find_bytes(page, views, at + 1)) {
    // No printable ASCII character but the blank is white space: skip
    // "views" that cannot follow \s without asking the engine.
    const unsigned char before = at > 0 ? static_cast<unsigned char>(page[at - 1]) : 0;
    if (at == 0 || (before > 0x20 && before < 0x7F)) continue;
    std::size_t from = at;
    for (std::size_t back = 64;; back *= 4) {
      from = at > back ? at - back : 0;
      while (from > 0 && (static_cast<unsigned char>(page[from]) & 0xC0) == 0x80) --from;
      if (from == 0 || !may_precede_count_end(p.part.get(), md.get(), page, from)) break;
    }
    const std::string_view stretch = page.substr(0, at + views.size());
    if (auto d = regex_first_group(p.views.get(), md.get(), stretch, PCRE2_NO_UTF_CHECK, from))
      return d;
  }
  return std::nullopt;
}

std::string format_view_count(const std::string& digits) {
  std::string plain;  // ASCII digits, leading zeros dropped
  bool any = false;
  for (std::size_t i = 0; i < digits.size();) {
    const char32_t cp = next_code_point(digits, i);
    if (cp == ',') continue;
    const int v = digit_value(cp);
    if (v < 0) throw std::invalid_argument("not a decimal digit in the count");
    any = true;
    if (plain.empty() && v == 0) continue;
    plain += static_cast<char>('0' + v);
  }
  if (!any) throw std::invalid_argument("no digits in the count");
  if (plain.size() > kMaxCountDigits)
    throw std::out_of_range("a count of " + std::to_string(plain.size()) +
                            " digits is longer than any real count");
  if (plain.empty()) return "0";
  std::string out;
  out.reserve(plain.size() + plain.size() / 3);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out;
}

ViewCountAnswer get_youtube_short_views(AppState& st, const std::string& url) {
  using Kind = Status::Kind;
  const auto failed = [](Kind kind, std::string sentence) {
    return ViewCountAnswer{Status::Error(kind, sentence), sentence};
  };
  try {
    const std::optional<std::string> id = extract_video_id(st.settings, url);
    if (!id) return failed(Kind::bad_input, "錯誤：無法從網址中提取影片ID");

    HttpRequest req;
    req.url = "https://www." + st.settings.main_domain + "/watch?v=" + *id;  // id as it is
    req.headers = {{"User-Agent", kUserAgent}};
    req.max_body = kMaxPage;
    req.max_redirects = kMaxRedirects;
    HttpResponse resp;
    Status s = http_request(network_settings(st.settings), req, resp);
    if (!s) return failed(s.kind, "網路請求錯誤：" + s.message);
    if (resp.status >= 400 && resp.status <= 599) {
      return failed(Kind::outside_failure, "網路請求錯誤：www." + st.settings.main_domain +
                                               ": HTTP status " + std::to_string(resp.status));
    }

    const std::string text = decode_page_text(resp.body, resp.content_type);
    const std::optional<std::string> digits = find_view_count(text);
    if (!digits) return failed(Kind::not_found, "錯誤：無法解析觀看次數");
    return {Status::Ok(), "觀看次數：" + format_view_count(*digits)};
  } catch (const std::exception& e) {
    return failed(Kind::outside_failure, std::string("發生錯誤：") + e.what());
  } catch (...) {
    return failed(Kind::outside_failure, "發生錯誤：unknown failure");
  }
}
