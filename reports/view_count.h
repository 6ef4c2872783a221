#pragma once
// The view count of one video: its watch page is fetched over HTTPS and the
// count is found in the page text; the caller shows and speaks the sentence.
// The lookup never throws: every failure becomes a Chinese error sentence,
// which is shown and spoken like a result, beside a Status that says it is
// one.
//
// The pure steps are declared here too so each can be tested and fuzzed on
// its own: id extraction, page decoding, the pattern search, the formatting.
#include <cstddef>
#include <optional>
#include <string>

#include "base/status.h"
#include "net/page_text.h"  // decode_page_text, the page decoding step

struct AppState;
struct Settings;

// The answer of one lookup: the sentence to show and speak, and whether it
// is a count.
struct ViewCountAnswer {
  // ok when the page gave a count; else bad_input (no video id in the URL,
  // no request sent), not_found (the page holds no count) or outside_failure
  // (the request or the page failed).
  Status status;
  // "觀看次數：1,200,000", or "錯誤：無法從網址中提取影片ID",
  // "錯誤：無法解析觀看次數", "網路請求錯誤：{e}" (no connection, time-out, TLS
  // failure, status 400-599, too many redirects, body over 16 MiB) or
  // "發生錯誤：{e}" (any other failure).
  std::string sentence;
};

// Blocks for the request, at most `network.timeout_s`.
ViewCountAnswer get_youtube_short_views(AppState& st, const std::string& url);

// The video id of a shorts, watch, short-link or embed URL on the settings'
// `web.main_domain` / `web.short_domain`, tried in that order; unanchored
// and case-sensitive, so any scheme, sub-domain or trailing part is
// accepted. Nothing when no form matches.
std::optional<std::string> extract_video_id(const Settings& settings, const std::string& url);

// The digits of the first of the count patterns that matches anywhere in
// `text` (UTF-8), tried in order: "viewCount":"N", "viewCount":N, and
// "N views" where N may be written with commas ("1,234 views" is read
// whole). The digits are any Unicode decimal digits, as written (commas
// included). Nothing when no pattern matches. Throws std::runtime_error
// when `text` is not valid UTF-8 or the engine fails.
std::optional<std::string> find_view_count(const std::string& text);

// Digits in any Unicode decimal script (commas between them are skipped),
// as an ASCII number with a comma between groups of three and no leading
// zeros: "００１２３４" -> "1,234". Throws std::invalid_argument when
// `digits` holds anything else or no digit, and std::out_of_range for more
// than kMaxCountDigits digits after the leading zeros: no video is watched
// 10^20 times, and a page that claims so would fill the console and keep the
// speaker busy for minutes.
inline constexpr std::size_t kMaxCountDigits = 20;
std::string format_view_count(const std::string& digits);
