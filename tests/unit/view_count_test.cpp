// The view-count lookup: the pure steps, then the whole lookup against a
// real HTTPS peer on loopback, then the Q key's command.
#include "reports/view_count.h"

#include "commands/steps.h"

// Must stand before pcre2.h is included: it makes the plain pcre2_ names mean the 8-bit functions,
// so patterns and texts are UTF-8 bytes and match offsets count bytes, as std::string::substr
// needs.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include "support/receiver.h"

#include <memory>
#include <random>

#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "support/https_peer.h"

namespace {

using nlohmann::json;

// Compared byte for byte with the header the lookup sends, so a change to the program's User-Agent
// has to be made here as well.
const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.124 Safari/537.36";

// ---- id extraction -------------------------------------------------------

TEST(ExtractVideoId, FindsTheFirstFormThatMatches) {
  struct Case {
    const char* main;
    const char* short_link;
    const char* url;
    std::optional<std::string> id;
  };
  // A watch id runs up to the next ampersand and may hold a slash or question mark ("v=a/b?c"
  // gives "a/b?c"), while shorts, embed and short-link ids end at either of those ("shorts/x/y"
  // gives "x"). The v parameter has to come first after "watch?", so "watch?list=PL1&v=late" gives
  // no id.
  const Case cases[] = {
      {"youtube.com", "youtu.be", "https://www.youtube.com/shorts/abc123?feature=share", "abc123"},
      // shorts wins even where a watch form comes first in the text
      {"youtube.com", "youtu.be", "https://www.youtube.com/watch?v=w1&u=youtube.com/shorts/s1/x",
       "s1"},
      {"youtube.com", "youtu.be", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1&t=30s",
       "dQw4w9WgXcQ"},
      {"youtube.com", "youtu.be", "https://www.youtube.com/watch?v=a/b?c", "a/b?c"},
      {"youtube.com", "youtu.be", "https://youtu.be/abc123?t=5", "abc123"},
      {"youtube.com", "youtu.be", "https://www.youtube.com/embed/emb1?autoplay=1", "emb1"},
      {"youtube.com", "youtu.be", "https://m.youtube.com/watch?v=mob1", "mob1"},
      {"youtube.com", "youtu.be", "https://music.youtube.com/shorts/x/y", "x"},
      {"youtube.com", "youtu.be", "ftp://notyoutube.com/embed/j1", "j1"},  // unanchored
      {"youtube.com", "youtu.be", "https://www.youtubeXcom/watch?v=dot", std::nullopt},
      {"youtube.com", "youtu.be", "https://youtuXbe/abc", std::nullopt},
      {"youtube.com", "youtu.be", "https://www.YouTube.com/watch?v=case", std::nullopt},
      {"youtube.com", "youtu.be", "https://www.youtube.com/watch?v=", std::nullopt},
      {"youtube.com", "youtu.be", "https://www.youtube.com/shorts/?v=1", std::nullopt},
      {"youtube.com", "youtu.be", "https://www.youtube.com/watch?list=PL1&v=late", std::nullopt},
      {"youtube.com", "youtu.be", "https://example.com/video/1", std::nullopt},
      {"youtube.com", "youtu.be", "", std::nullopt},
      // every regex character of a domain setting stands for itself
      {"a+b.test:8443", "s(1)", "https://www.a+b.test:8443/watch?v=m1", "m1"},
      {"a+b.test:8443", "s(1)", "https://www.aab.test:8443/watch?v=m1", std::nullopt},
      {"a+b.test:8443", "s(1)", "https://s(1)/q9", "q9"},
      {"a+b.test:8443", "s(1)", "https://s1/q9", std::nullopt},
      {"v\\E.*", "x", "https://v\\E.*/embed/e5", "e5"},
      {"v\\E.*", "x", "https://vQ/embed/e5", std::nullopt},
  };
  // Settings are built anew for each row, so the domains of one row can't reach the next.
  for (const Case& c : cases) {
    Settings s;
    s.main_domain = c.main;
    s.short_domain = c.short_link;
    EXPECT_EQ(extract_video_id(s, c.url), c.id) << c.url << " on " << c.main;
  }
}

// ---- the pure page steps -------------------------------------------------

TEST(FormatViewCount, ReadsAnyDecimalDigitsWithoutAWidthLimit) {
  // Commas are dropped and set again, and leading zeros go before the length is judged: the
  // 25-digit row loses five zeros and fits in 20 digits. A count of zeros alone keeps one. The
  // mathematical digits are five runs of ten from U+1D7CE on, so monospace 9, U+1D7FF, is 49
  // places in, and 49 modulo 10 gives 9.
  const std::pair<const char*, const char*> cases[] = {
      {"987", "987"},
      {"1000", "1,000"},
      {"1200000", "1,200,000"},
      {"000120", "120"},
      {"0", "0"},
      {"000", "0"},
      {"1,234", "1,234"},
      {"12345678901234567890", "12,345,678,901,234,567,890"},  // the longest count taken
      {"0000012345678901234567890", "12,345,678,901,234,567,890"},
      {"１２３４５", "12,345"},                    // full width
      {"١٢٣٤", "1,234"},                           // Arabic-Indic
      {"\xF0\x9D\x9F\x8F\xF0\x9D\x9F\x8E", "10"},  // mathematical bold 1, 0
      {"\xF0\x9D\x9F\xBF\xF0\x9D\x9F\xB6", "90"},  // monospace 9, 0: the fifth adjoining run
      {"᭙᭐", "90"},                                // Balinese
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(format_view_count(in), want) << in;
  // Wrong characters and excess length are told apart by exception type. A lone comma holds no
  // digit, and ½ is a Unicode number but no decimal digit. The first text of the later loop has 21
  // digits, one more than the longest count taken.
  for (const char* bad : {"", ",", "12a", "1 2", "½"}) {
    EXPECT_THROW(format_view_count(bad), std::invalid_argument) << bad;
  }
  // Longer than any real count: not a count.
  for (const std::string& huge :
       {std::string("1") + std::string(20, '0'), std::string(100000, '9')})
    EXPECT_THROW(format_view_count(huge), std::out_of_range) << huge.size();
}

TEST(DecodePageText, UsesTheAnswersCharsetAndRepairsBadBytes) {
  struct Case {
    const char* content_type;
    std::string bytes;
    const char* text;
  };
  // A missing or unknown charset falls back to UTF-8. Bad bytes are replaced by the longest valid
  // beginning: E4 B8 could still become a character and gives one U+FFFD, but ED can't be followed
  // by A0, so ED A0 80 gives three. ISO-8859-1 stays apart from windows-1252: byte 80 is U+0080 in
  // the first and the euro sign in the second.
  const Case cases[] = {
      {"text/html; charset=utf-8", "a\xC3\xA9z", "a\xC3\xA9z"},
      {"text/html", "\xE8\xA7\x80", "觀"},
      {"", "x\xFFy", "x\xEF\xBF\xBDy"},
      {"text/html; charset=utf-8", "\xE4\xB8", "\xEF\xBF\xBD"},  // cut short: one U+FFFD
      {"text/html; charset=utf-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"text/html; charset=utf-8", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"text/html; charset=utf-8", "\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"text/html; charset=ISO-8859-1", "caf\xE9\xA0", "caf\xC3\xA9\xC2\xA0"},
      {"text/html;charset=\"latin1\"", "\x80", "\xC2\x80"},
      {"text/html; Charset = windows-1252", "\x80\x81", "\xE2\x82\xAC\xEF\xBF\xBD"},
      {"text/plain; charset=us-ascii", "a\xE9", "a\xEF\xBF\xBD"},
      {"text/html; charset=koi8-x-unknown", "\xE8\xA7\x80\xFF", "觀\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_page_text(c.bytes, c.content_type), c.text) << c.content_type;
  }
}

TEST(FindViewCount, TriesThePatternsInOrder) {
  // A pattern earlier in the order wins wherever it stands, so the quoted 88 beats the unquoted 77
  // before it. The result is the digits as found, commas included; grouping them is left to
  // format_view_count.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"(x "viewCount":"987" y)", "987"},
      {R"({"viewCount":4567,)", "4567"},
      {R"(345 views, then "viewCount":"12")", "12"},
      {R"("viewCount":77 and "viewCount":"88")", "88"},
      {"so 1,234 views", "1,234"},
      {"12\xC2\xA0views", "12"},           // no-break space
      {"12\xE3\x80\x80views", "12"},       // ideographic space
      {"12views 13 Views", std::nullopt},  // case-sensitive, blank required
      {R"("viewCount":"" "viewCount": 5)", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(find_view_count(text), want) << text;
  // Text that isn't valid UTF-8 throws instead of counting as "no count found", so page bytes have
  // to pass through decode_page_text first.
  EXPECT_THROW(find_view_count("\xFF 12 views"), std::runtime_error);
}

// The three patterns searched the plain way, over the whole text in order.
std::optional<std::string> plain_search(const std::string& text) {
  // Each pattern holds the count in its first group, which lets one piece of code below read the
  // result of all three.
  for (const char* pattern : {R"re("viewCount":"(\d+)")re", R"re("viewCount":(\d+))re",
                              R"re((\d+(?:,\d+)*)\s+views)re"}) {
    int err = 0;
    PCRE2_SIZE off = 0;
    // PCRE2_UCP widens \d and \s from ASCII to Unicode; without it the full-width digits and
    // no-break spaces among the pieces would not match here.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_UCP, &err, &off, nullptr);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md,
                         nullptr);
    std::optional<std::string> got;
    // A negative result means no match or an engine error; in both cases the next pattern gets its
    // turn.
    if (rc > 0) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      // Offsets 0 and 1 bound the whole match, 2 and 3 the first group. The offsets live inside
      // the match data, so the text is copied out before that is freed.
      got = text.substr(ov[2], ov[3] - ov[2]);
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    // Returning only after both frees keeps a match from leaking the pattern and its match data.
    if (got) return got;
  }
  return std::nullopt;
}

// The search only asks the engine where a fixed word of a pattern stands;
// on texts made of the pieces that matter it must agree with the plain
// search, long runs of digits and blanks included.
TEST(FindViewCount, AgreesWithThePlainSearch) {
  // Each piece is valid UTF-8, so any joining of them is too and find_view_count has no cause to
  // throw. Some pieces only matter when joined: "view" and "s" make the fixed word across a
  // border, and ",," breaks a run of digit groups.
  const std::string pieces[] = {"1",
                                "23",
                                "0",
                                "１２",
                                "٣",
                                ",",
                                ",,",
                                " ",
                                "\xC2\xA0",
                                "\t",
                                "\n",
                                "views",
                                "view",
                                "s",
                                "\"viewCount\":",
                                "\"",
                                ":",
                                "x",
                                "觀",
                                std::string(70, ' '),
                                std::string(90, '7') + ",",
                                std::string(300, '5')};
  // The fixed seed repeats the same texts from run to run with a given standard library, so a
  // mismatch can be reproduced.
  std::mt19937 rng(20240607);
  // Both bounds are included, hence the minus one. At least one piece is drawn, so the empty text
  // doesn't occur here.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), count(1, 40);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    // ASSERT ends the test at the first mismatch; otherwise one fault could print thousands of
    // long texts.
    ASSERT_EQ(find_view_count(text), plain_search(text)) << text;
  }
}

// ---- the lookup through HTTPS --------------------------------------------

class ViewCountLookup : public testing::Test {
 protected:
  // One peer serves the whole suite, so its requests and routes outlive a single test: SetUp
  // clears the requests, and each test sets its own routes.
  static void SetUpTestSuite() { peer_ = std::make_unique<HttpsPeer>(); }
  static void TearDownTestSuite() { peer_.reset(); }

  void SetUp() override {
    peer_->clear_requests();
    // The port is part of the domain setting, so the same text both matches the test links and
    // leads the lookup to the peer.
    st_.settings.main_domain = "localhost:" + std::to_string(peer_->port());
    // Without the peer's own CA the TLS handshake fails, as FailsCleanlyWithoutAPeer shows.
    st_.settings.ca_file = peer_->ca_file();
    st_.settings.timeout_s = 30;
  }

  // Every request the lookup sent: the watch page of `id`, the one
  // User-Agent, no other header the program set.
  void expect_requests_well_formed(const std::string& id, const std::string& label) {
    // Only the first request has to be the watch page, since a redirect adds others. The method
    // and header checks cover those too.
    auto got = peer_->requests();
    ASSERT_FALSE(got.empty()) << label;
    EXPECT_EQ(got[0].path, "/watch") << label;
    EXPECT_EQ(got[0].query, "v=" + id) << label;
    for (const PeerRequest& r : got) {
      EXPECT_EQ(r.method, "GET") << label;
      std::vector<std::string> names;
      for (const auto& h : r.headers) names.push_back(h.first);
      // The whole list is compared, so an extra header, a repeated one or another order fails.
      EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent"})) << label;
      EXPECT_EQ(r.header("User-Agent"), kUserAgent) << label;
    }
  }

  static std::unique_ptr<HttpsPeer> peer_;
  // GoogleTest builds a new fixture object for each test, so settings changed in one don't reach
  // the next.
  AppState st_;
};
std::unique_ptr<HttpsPeer> ViewCountLookup::peer_;

// In nlohmann::json a braced list becomes an object when each element is a pair that starts with a
// string; that is why the single header needs its double braces.
json page(const std::string& body, const char* type = "text/html; charset=utf-8") {
  return {{"headers", {{"Content-Type", type}}},
          {"body", body},
          {"require_headers", {{"User-Agent", kUserAgent}}}};
}

// The kind of result each of the lookup's sentences stands for.
Status::Kind kind_of(std::string_view sentence) {
  // Network errors and other errors share one kind, so the kind alone can't tell them apart; the
  // sentence checks do that.
  const std::pair<std::string_view, Status::Kind> starts[] = {
      {"觀看次數：", Status::Kind::ok},
      {"錯誤：無法從網址中提取影片ID", Status::Kind::bad_input},
      {"錯誤：無法解析觀看次數", Status::Kind::not_found},
      {"網路請求錯誤：", Status::Kind::outside_failure},
      {"發生錯誤：", Status::Kind::outside_failure},
  };
  for (const auto& [start, kind] : starts)
    if (sentence.rfind(start, 0) == 0) return kind;
  // ADD_FAILURE marks the test failed but goes on, so the value returned next only satisfies the
  // return type.
  ADD_FAILURE() << "no kind for " << sentence;
  return Status::Kind::ok;
}

TEST_F(ViewCountLookup, ReadsTheCountOrNamesTheFailure) {
  const std::string big(2000, 'x');
  struct Case {
    const char* label;
    json answer;       // what the peer answers for the watch page
    const char* want;  // the whole sentence, or its start when `contains` is set
    // Null asks for an exact match. An empty string is not null: it checks only the start of the
    // sentence, as in the dropped connection row.
    const char* contains = nullptr;
  };
  // The 404 body holds a count that must not be read. The two base64 rows send the same bytes: as
  // Latin-1, A0 is a no-break space and 77 is found; as UTF-8 it becomes U+FFFD, which is no
  // blank. The size limit is tested one byte past 16 MiB, at 16,777,217 bytes, with and without
  // chunking.
  const Case cases[] = {
      {"quoted", page(big + R"("viewCount":"987")" + big), "觀看次數：987"},
      {"unquoted", page(R"({"videoDetails":{"viewCount":1200000,"x":1}})"), "觀看次數：1,200,000"},
      {"order over position", page(R"(345 views ... "viewCount":"12")"), "觀看次數：12"},
      {"commas read whole", page("<span>1,234 views</span>"), "觀看次數：1,234"},
      {"full-width digits", page(R"("viewCount":"１２３４５６")"), "觀看次數：123,456"},
      {"no-break space", page("42\xC2\xA0views"), "觀看次數：42"},
      {"leading zeros", page(R"("viewCount":"00012345678901234567890")"),
       "觀看次數：12,345,678,901,234,567,890"},
      {"100 000 digits are no count", page("\"viewCount\":\"" + std::string(100000, '7') + "\""),
       "發生錯誤：a count of 100000 digits is longer than any real count"},
      {"latin-1 page",
       {{"headers", {{"Content-Type", "text/html; charset=ISO-8859-1"}}},
        {"body_base64", "Y2Fm6SA3N6B2aWV3cw=="}},  // "caf\xE9 77\xA0views"
       "觀看次數：77"},
      {"same bytes read as UTF-8",
       {{"headers", {{"Content-Type", "text/html"}}}, {"body_base64", "Y2Fm6SA3N6B2aWV3cw=="}},
       "錯誤：無法解析觀看次數"},
      {"no count", page("<html>nothing here</html>"), "錯誤：無法解析觀看次數"},
      {"not found", {{"status", 404}, {"body", R"("viewCount":"1")"}}, "網路請求錯誤：", "404"},
      {"server error", {{"status", 503}, {"body", "busy"}}, "網路請求錯誤：", "503"},
      {"redirect", {{"redirect", "/moved"}}, "觀看次數：5,000"},
      {"redirect loop", {{"redirect", "/loop"}}, "網路請求錯誤：", "redirect"},
      {"body over the limit", {{"body_size", (16 << 20) + 1}}, "網路請求錯誤：", "larger than"},
      {"body over the limit, chunked",
       {{"body_size", (16 << 20) + 1}, {"chunked", true}},
       "網路請求錯誤：",
       "larger than"},
      {"dropped connection", {{"close_without_answer", true}}, "網路請求錯誤：", ""},
  };
  // Encoding it again would send "%2541" and decoding it would send "A"; the query check catches
  // both.
  const std::string id = "Ab-_9%41";  // sent as it is, not encoded again
  for (const Case& c : cases) {
    peer_->clear_requests();
    // The /moved and /loop routes are set for each row, but only the redirect rows lead there.
    peer_->set_routes({{"/watch?v=" + id, c.answer},
                       {"/moved", page(R"("viewCount":"5000")")},
                       {"/loop", {{"redirect", "/loop"}}}});
    // The short link only supplies the id, cut before "?t=5"; the request itself goes to
    // main_domain, which is the peer.
    const ViewCountAnswer answer = get_youtube_short_views(st_, "https://youtu.be/" + id + "?t=5");
    const std::string& got = answer.sentence;
    EXPECT_EQ(answer.status.kind, kind_of(c.want)) << c.label << ": " << answer.status.message;
    if (c.contains) {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.label << ": " << got;
      EXPECT_NE(got.find(c.contains), std::string::npos) << c.label << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.label;
    }
    // Failing rows are checked as well: even a dropped connection must have sent a proper request
    // first.
    expect_requests_well_formed(id, c.label);
  }
}

TEST_F(ViewCountLookup, FailsCleanlyWithoutAPeer) {
  // The answer comes after 10 seconds against a limit of 1, a gap wide enough that a slow machine
  // doesn't change the outcome.
  peer_->set_routes({{"/watch", {{"delay_s", 10}, {"body", R"("viewCount":"1")"}}}});
  st_.settings.timeout_s = 1;
  std::string got =
      get_youtube_short_views(st_, "https://" + st_.settings.main_domain + "/watch?v=slow")
          .sentence;
  EXPECT_EQ(got.rfind("網路請求錯誤：", 0), 0u) << got;
  EXPECT_NE(got.find("timed out"), std::string::npos) << got;

  // The long limit is put back so that the next failures come from the certificate and the closed
  // port, not from time running out.
  st_.settings.timeout_s = 30;
  st_.settings.ca_file.clear();  // the system store alone does not know the test CA
  got =
      get_youtube_short_views(st_, "https://" + st_.settings.main_domain + "/watch?v=tls").sentence;
  EXPECT_EQ(got.rfind("網路請求錯誤：", 0), 0u) << got;
  EXPECT_NE(got.find("certificate"), std::string::npos) << got;

  st_.settings.ca_file = peer_->ca_file();
  st_.settings.main_domain = "localhost:" + std::to_string(closed_loopback_port());
  got = get_youtube_short_views(st_, "https://" + st_.settings.main_domain + "/watch?v=refused")
            .sentence;
  EXPECT_EQ(got.rfind("網路請求錯誤：", 0), 0u) << got;
  EXPECT_NE(got.find("www.localhost"), std::string::npos) << got;
}

TEST_F(ViewCountLookup, NoIdMeansNoRequest) {
  peer_->set_routes({{"*", page(R"("viewCount":"1")")}});
  const ViewCountAnswer answer = get_youtube_short_views(st_, "https://example.com/watch/abc");
  EXPECT_EQ(answer.sentence, "錯誤：無法從網址中提取影片ID");
  EXPECT_EQ(answer.status.kind, Status::Kind::bad_input);
  // The sentence alone would not show whether a request had gone out before the failure.
  EXPECT_TRUE(peer_->requests().empty());
}

void run_verb(AppState& st, const std::string& text) {
  Step step;
  std::string error;
  // ASSERT returns from this function on failure, so run_steps never gets a step that didn't
  // parse; it also requires the function to return void.
  ASSERT_TRUE(parse_step(text, step, error)) << error;
  run_steps(st, {step});
}

TEST_F(ViewCountLookup, TheQKeyLogsOpensAndSpeaks) {
  FakeDesktop fake;
  // Has to come before run_verb, so that opening and speaking are recorded in fake.calls.
  fake.install(st_);
  peer_->set_routes({{"/watch?v=vid7", page(R"("viewCount":"1234")")}});
  // The trailing "&t=1" shows the two uses apart: the lookup asks only for vid7, while the link is
  // opened whole.
  const std::string video = "https://www." + st_.settings.main_domain + "/watch?v=vid7&t=1";
  st_.settings.targets.view_count_video = video;
  ConsoleCapture console;
  run_verb(st_, "view_count");
  EXPECT_EQ(console.text(), "YouTube Shorts 觀看次數查詢工具\n\n觀看次數：1,234\n");
  // Comparing the whole list also fixes the order, opening before speaking, and rules out further
  // calls.
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"open " + video, "say temp.mp3 觀看次數：1,234"}));

  // An error sentence is shown and spoken like a result; the video still opens.
  fake.calls.clear();
  // Drops the first run's request, so the last check of this test speaks for the second run alone.
  peer_->clear_requests();
  st_.settings.targets.view_count_video = "https://example.com/none";
  // Starts a new capture, so the second comparison doesn't include the first run's output.
  console.start();
  run_verb(st_, "view_count");
  EXPECT_EQ(console.text(), "YouTube Shorts 觀看次數查詢工具\n\n錯誤：無法從網址中提取影片ID\n");
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open https://example.com/none",
                                                  "say temp.mp3 錯誤：無法從網址中提取影片ID"}));
  EXPECT_TRUE(peer_->requests().empty());
}

}  // namespace
