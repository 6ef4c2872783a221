#include "reports/view_count.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "net/http.h"

namespace {

const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";
constexpr std::size_t kMaxPage = 16u << 20;  // a watch page is about 1-2 MB
constexpr long kMaxRedirects = 5;

// ---- regular expressions -------------------------------------------------

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, CodeFree>;

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  if (pcre2_get_error_message(code, buf, sizeof buf) < 0)
    return "regex error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf);
}

Code compile(const std::string& pattern, uint32_t options, bool jit) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                          &err, &offset, nullptr));
  if (!code) throw std::runtime_error("regex " + pattern + ": " + pcre2_message(err));
  if (jit) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  return code;
}

// Searches `subject` from `offset`; the first group's text, or nothing.
// `md` must have room for two pairs; `match_start` gets where the whole
// match begins. An engine failure (not "no match") throws.
std::optional<std::string> first_group(const pcre2_code* code, pcre2_match_data* md,
                                       std::string_view subject, uint32_t options = 0,
                                       std::size_t offset = 0, std::size_t* match_start = nullptr) {
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                       options, md, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) throw std::runtime_error(pcre2_message(rc));
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  if (match_start) *match_start = ov[0];
  return std::string(subject.substr(ov[2], ov[3] - ov[2]));
}

MatchData match_data() {
  MatchData md(pcre2_match_data_create(2, nullptr));
  if (!md) throw std::runtime_error("out of memory");
  return md;
}

// Where `needle` first occurs in `hay` at or after `from`, or npos. The C
// library's memmem skips ahead far faster than a scan for the needle's first
// byte, which in a page of script (a quote) stands almost everywhere.
std::size_t find_word(std::string_view hay, std::string_view needle, std::size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  const void* at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - hay.data())
            : std::string_view::npos;
}

bool matches(const pcre2_code* code, pcre2_match_data* md, std::string_view subject,
             std::size_t offset = 0, uint32_t options = 0) {
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                       options, md, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw std::runtime_error(pcre2_message(rc));
  return true;
}

// A domain setting as a literal: in PCRE2 a backslash before any ASCII
// character that is not a letter or digit always means that character
// itself, so "youtube.com" matches only "youtube.com".
std::string literal(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80 && !std::isalnum(c)) out += '\\';
    out += static_cast<char>(c);
  }
  return out;
}

// ---- text ----------------------------------------------------------------

void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence at `i`, or 0 when the bytes there
// are not one; `*bad` then gets the length of its maximal invalid part (a
// lone byte, or a sequence cut short), which becomes one U+FFFD.
std::size_t sequence_at(const unsigned char* p, std::size_t n, std::size_t i, std::size_t* bad) {
  const unsigned char b = p[i];
  int more = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (b < 0x80) {
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    more = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < more; ++k, ++j) {
    if (j >= n || p[j] < (k == 0 ? lo : 0x80) || p[j] > (k == 0 ? hi : 0xBF)) {
      *bad = j - i;
      return 0;
    }
  }
  return j - i;
}

// Where the first invalid UTF-8 sequence at or after `i` starts, or n.
// Pages are mostly ASCII, so it skips eight such bytes at a time.
std::size_t valid_up_to(const unsigned char* p, std::size_t n, std::size_t i) {
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    std::size_t bad = 0;
    const std::size_t len = sequence_at(p, n, i, &bad);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  return valid_up_to(p, s.size(), 0) == s.size();
}

// Copies valid sequences as they are; each maximal invalid part becomes
// one U+FFFD, the usual practice.
std::string utf8_repaired(std::string_view in) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t stop = valid_up_to(p, n, i);
    out.append(in.substr(i, stop - i));
    if (stop >= n) break;
    std::size_t bad = 1;
    sequence_at(p, n, stop, &bad);
    put_utf8(out, kReplacement);
    i = stop + bad;
  }
  return out;
}

// windows-1252 where it differs from Latin-1 (0x80-0x9F); 0 = unassigned.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

enum class Charset { Utf8, Latin1, Ascii, Cp1252 };

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string_view s) {
  const auto* ws = " \t\r\n";
  std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return "";
  std::size_t b = s.find_last_not_of(ws);
  return std::string(s.substr(a, b - a + 1));
}

// The charset parameter of a Content-Type value, lower case, or "".
std::string charset_of(const std::string& content_type) {
  const std::string ct = lower(content_type);
  std::size_t at = ct.find(';');
  while (at != std::string::npos) {
    std::size_t next = ct.find(';', at + 1);
    std::string param = trim(std::string_view(ct).substr(
        at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    if (param.rfind("charset", 0) == 0) {
      std::string rest = trim(std::string_view(param).substr(7));
      if (!rest.empty() && rest[0] == '=') {
        std::string value = trim(std::string_view(rest).substr(1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        return value;
      }
    }
    at = next;
  }
  return "";
}

Charset charset_named(const std::string& name) {
  static const std::vector<std::pair<std::string_view, Charset>> names = {
      {"iso-8859-1", Charset::Latin1},   {"iso8859-1", Charset::Latin1},
      {"iso_8859-1", Charset::Latin1},   {"latin1", Charset::Latin1},
      {"latin-1", Charset::Latin1},      {"l1", Charset::Latin1},
      {"us-ascii", Charset::Ascii},      {"ascii", Charset::Ascii},
      {"windows-1252", Charset::Cp1252}, {"cp1252", Charset::Cp1252},
  };
  for (const auto& [n, cs] : names) {
    if (name == n) return cs;
  }
  return Charset::Utf8;  // "utf-8", nothing, or a charset we do not know
}

// ---- decimal digits ------------------------------------------------------

// Reads one code point of valid UTF-8 at `i`, moving `i` past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + len > s.size()) throw std::invalid_argument("cut-off character");
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Whether the regex engine's Unicode tables count `cp` as a decimal digit.
// Asking the engine keeps the digits the count is read from exactly the
// ones its \d matched.
bool is_decimal_digit(char32_t cp) {
  static const Code digit =
      compile(R"re(\d)re", PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED, false);
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  std::string one;
  put_utf8(one, cp);
  MatchData md = match_data();
  return matches(digit.get(), md.get(), one);
}

// Unicode encodes decimal digits only in contiguous runs of ten, 0 to 9
// (some runs adjoin, such as the five mathematical digit sets), so a digit's
// value is its distance from the start of its stretch of digits, modulo 10.
int digit_value(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (!is_decimal_digit(cp)) return -1;
  char32_t start = cp;
  // The longest stretch today is 50; the bound only guards the loop.
  for (int steps = 0; steps < 1000 && start > 0 && is_decimal_digit(start - 1); ++steps) --start;
  return static_cast<int>((cp - start) % 10);
}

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
  return matches(part, md, page.substr(0, pos), start, PCRE2_NO_UTF_CHECK);
}

}  // namespace

std::optional<std::string> extract_video_id(const Settings& settings, const std::string& url) {
  // Byte-wise matching: a URL is taken as it is, valid UTF-8 or not.
  const std::string main = literal(settings.main_domain);
  const std::string short_link = literal(settings.short_domain);
  const std::string forms[] = {
      main + R"re(/shorts/([^/?]+))re",
      main + R"re(/watch\?v=([^&]+))re",
      short_link + R"re(/([^/?]+))re",
      main + R"re(/embed/([^/?]+))re",
  };
  for (const std::string& form : forms) {
    Code code = compile(form, 0, false);
    MatchData md = match_data();
    if (auto id = first_group(code.get(), md.get(), url)) return id;
  }
  return std::nullopt;
}

std::string decode_page_text(const std::string& bytes, const std::string& content_type) {
  const Charset cs = charset_named(charset_of(content_type));
  if (cs == Charset::Utf8) return utf8_repaired(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    char32_t cp = b;
    if (b >= 0x80 && cs == Charset::Ascii) cp = kReplacement;
    if (b >= 0x80 && b <= 0x9F && cs == Charset::Cp1252) {
      cp = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : kReplacement;
    }
    put_utf8(out, cp);
  }
  return out;
}

std::optional<std::string> find_view_count(const std::string& text) {
  // The third pattern also takes digit groups joined by commas, so
  // "1,234 views" is read whole rather than as its last group.
  struct Patterns {
    Code quoted = compile(R"re("viewCount":"(\d+)")re", PCRE2_UTF | PCRE2_UCP, true);
    Code bare = compile(R"re("viewCount":(\d+))re", PCRE2_UTF | PCRE2_UCP, true);
    Code views = compile(R"re((\d+(?:,\d+)*)\s+views)re", PCRE2_UTF | PCRE2_UCP, true);
    Code part = compile(R"re([\d,\s])re", PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED, true);
  };
  static const Patterns p;
  if (!valid_utf8(text)) throw std::runtime_error("page text is not valid UTF-8");

  // A page is megabytes of script, and the engine's own scan for a pattern
  // that starts with a quote or a digit stops at nearly every byte. Each
  // match must contain a fixed word, though, so the patterns are tried only
  // where that word stands, which gives the same first match.
  const std::string_view page(text);
  MatchData md = match_data();
  constexpr std::string_view key = "\"viewCount\":";
  constexpr uint32_t here = PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK;
  std::optional<std::string> bare;
  for (std::size_t at = find_word(page, key, 0); at != std::string_view::npos;
       at = find_word(page, key, at + 1)) {
    if (auto d = first_group(p.quoted.get(), md.get(), page, here, at)) return d;
    if (!bare) bare = first_group(p.bare.get(), md.get(), page, here, at);
  }
  if (bare) return bare;

  // "N views": the engine searches a stretch that ends with each "views"
  // in turn and begins where no digit, comma or blank comes before it, so
  // no match can begin earlier.
  constexpr std::string_view word = "views";
  for (std::size_t at = find_word(page, word, 0); at != std::string_view::npos;
       at = find_word(page, word, at + 1)) {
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
    const std::string_view stretch = page.substr(0, at + word.size());
    if (auto d = first_group(p.views.get(), md.get(), stretch, PCRE2_NO_UTF_CHECK, from)) return d;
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
  if (plain.empty()) return "0";
  std::string out;
  out.reserve(plain.size() + plain.size() / 3);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  return out;
}

std::string get_youtube_short_views(AppState& st, const std::string& url) {
  try {
    const std::optional<std::string> id = extract_video_id(st.settings, url);
    if (!id) return "錯誤：無法從網址中提取影片ID";

    HttpRequest req;
    req.url = "https://www." + st.settings.main_domain + "/watch?v=" + *id;  // id as it is
    req.headers = {{"User-Agent", kUserAgent}};
    req.max_body = kMaxPage;
    req.max_redirects = kMaxRedirects;
    HttpResponse resp;
    Status s = http_request(st.settings, req, resp);
    if (!s) return "網路請求錯誤：" + s.message;
    if (resp.status >= 400 && resp.status <= 599) {
      return "網路請求錯誤：www." + st.settings.main_domain + ": HTTP status " +
             std::to_string(resp.status);
    }

    const std::string text = decode_page_text(resp.body, resp.content_type);
    const std::optional<std::string> digits = find_view_count(text);
    if (!digits) return "錯誤：無法解析觀看次數";
    return "觀看次數：" + format_view_count(*digits);
  } catch (const std::exception& e) {
    return std::string("發生錯誤：") + e.what();
  } catch (...) {
    return "發生錯誤：unknown failure";
  }
}
