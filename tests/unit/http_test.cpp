// The HTTP client against a real HTTPS peer on loopback.
#include "net/http.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/https_peer.h"

namespace {

using nlohmann::json;

// Settings that accept the peer's own certificate through ca_file, with a time-out long enough not
// to matter; the time-out test shortens it.
NetworkSettings trusting(const HttpsPeer& peer) {
  NetworkSettings s;
  s.ca_file = peer.ca_file();
  s.timeout_s = 30;
  return s;
}

TEST(Http, SendsOnlyTheGivenHeadersAndReturnsTheAnswer) {
  HttpsPeer peer(json{{"/page",
                       {{"status", 203},
                        {"headers", {{"Content-Type", "text/html; charset=ISO-8859-1"}}},
                        {"body", "hello"}}}});
  HttpRequest req;
  // The peer reports the two halves of this target apart: the path /page and the query v=a1.
  req.url = peer.url("www.localhost", "/page?v=a1");
  req.headers = {{"User-Agent", "agent/1"}};
  HttpResponse resp;
  Status s = http_request(trusting(peer), req, resp);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_EQ(resp.status, 203);
  EXPECT_EQ(resp.body, "hello");
  EXPECT_EQ(resp.content_type, "text/html; charset=ISO-8859-1");
  auto got = peer.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].path, "/page");
  EXPECT_EQ(got[0].query, "v=a1");
  // Host is the protocol's own; anything else would be a header the
  // program did not ask for (libcurl's default Accept, for one).
  std::vector<std::string> names;
  for (const auto& h : got[0].headers) names.push_back(h.first);
  // The complete list in order, so one added header of any name fails the test.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent"}));
  EXPECT_EQ(got[0].header("user-agent"), "agent/1");
}

TEST(Http, PostSendsTheBodyWithoutLibcurlDefaults) {
  HttpsPeer peer(json{{"/post", {{"body", "ok"}}}});
  HttpRequest req;
  req.method = "POST";
  req.url = peer.url("localhost", "/post");
  req.headers = {{"Content-Type", "application/json"}, {"X-Key", "secret-value"}};
  // The two last bytes are not printable text, so the body has to travel by length and arrive
  // unchanged, all 3002 bytes of it.
  req.body = std::string(3000, 'b') + "\x01\xff";  // past libcurl's Expect threshold
  HttpResponse resp;
  Status s = http_request(trusting(peer), req, resp);
  ASSERT_TRUE(s.ok()) << s.message;
  auto got = peer.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, req.body);
  bool found = false;
  // libcurl can add Expect: 100-continue to a large POST by itself. The flag is what tells an
  // absent header from an empty one.
  got[0].header("Expect", &found);
  EXPECT_FALSE(found);
  got[0].header("Accept", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(got[0].header("Content-Type"), "application/json");
}

TEST(Http, FollowsRedirectsUpToTheLimit) {
  HttpsPeer peer(
      json{{"/a", {{"redirect", "/b"}}}, {"/b", {{"redirect", "/c"}}}, {"/c", {{"body", "end"}}}});
  HttpRequest req;
  req.url = peer.url("www.localhost", "/a");
  // The way from /a to /c takes two redirects, so a limit of 2 is just enough and the peer sees
  // three requests.
  req.max_redirects = 2;
  HttpResponse resp;
  Status s = http_request(trusting(peer), req, resp);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_EQ(resp.body, "end");
  EXPECT_EQ(peer.requests().size(), 3u);

  // Forgets the first run, so the count below belongs to the second alone. With a limit of 1 the
  // client asks for /a and /b, then fails without asking for /c.
  peer.clear_requests();
  req.max_redirects = 1;
  s = http_request(trusting(peer), req, resp);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("www.localhost"), std::string::npos) << s.message;
  EXPECT_EQ(peer.requests().size(), 2u);
}

// The limit is inclusive: with max_body at 4096, a body of 4096 bytes is returned whole and one of
// 5000 is an error. A chunked answer does not announce its length, so there the limit can only be
// applied while the data arrives.
TEST(Http, RefusesAnAnswerOverTheBodyLimit) {
  HttpsPeer peer(json{{"/sized", {{"body_size", 5000}}},
                      {"/chunked", {{"body_size", 5000}, {"chunked", true}}},
                      {"/exact", {{"body_size", 4096}, {"chunked", true}}}});
  const struct {
    const char* path;
    bool fits;
  } cases[] = {{"/sized", false}, {"/chunked", false}, {"/exact", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest req;
    req.url = peer.url("localhost", c.path);
    req.max_body = 4096;
    HttpResponse resp;
    Status s = http_request(trusting(peer), req, resp);
    if (c.fits) {
      ASSERT_TRUE(s.ok()) << s.message;
      EXPECT_EQ(resp.body.size(), 4096u);
    } else {
      EXPECT_FALSE(s.ok());
      EXPECT_NE(s.message.find("larger than 4096 bytes"), std::string::npos) << s.message;
      // A refused answer leaves no partial body behind for a caller to use by mistake.
      EXPECT_TRUE(resp.body.empty());
    }
  }
}

// The same request is sent under three settings, so the outcome depends on the trusted
// certificates alone.
TEST(Http, TrustsTheExtraCaOnlyWhenItIsSet) {
  HttpsPeer peer(json{{"*", {{"body", "x"}}}});
  HttpRequest req;
  req.url = peer.url("www.localhost", "/");
  req.headers = {{"X-Api-Key", "do-not-show-me"}};
  HttpResponse resp;
  NetworkSettings plain;  // the system store alone
  Status s = http_request(plain, req, resp);
  EXPECT_FALSE(s.ok());
  // The message must name the host and the cause, but not the value of a request header, which may
  // be a key.
  EXPECT_NE(s.message.find("www.localhost"), std::string::npos) << s.message;
  EXPECT_NE(s.message.find("certificate"), std::string::npos) << s.message;
  EXPECT_EQ(s.message.find("do-not-show-me"), std::string::npos) << s.message;
  // Verification fails during the TLS handshake, before any HTTP is sent, so the key header never
  // reached the peer.
  EXPECT_TRUE(peer.requests().empty());

  // A ca_file that cannot be read is an error that names the file; the client does not quietly
  // carry on with the system store.
  NetworkSettings missing;
  missing.ca_file = peer.dir() + "/no-such.pem";
  s = http_request(missing, req, resp);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("no-such.pem"), std::string::npos) << s.message;

  s = http_request(trusting(peer), req, resp);
  EXPECT_TRUE(s.ok()) << s.message;
}

TEST(Http, GivesUpAfterTheTimeOut) {
  HttpsPeer peer(json{{"/slow", {{"delay_s", 30}, {"body", "late"}}}});
  NetworkSettings s = trusting(peer);
  // Half a second against an answer that the peer holds back for 30 seconds.
  s.timeout_s = 0.5;
  HttpRequest req;
  req.url = peer.url("localhost", "/slow");
  HttpResponse resp;
  // A steady clock, so a change of the system time cannot distort the measured duration.
  auto start = std::chrono::steady_clock::now();
  Status st = http_request(s, req, resp);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message.find("timed out"), std::string::npos) << st.message;
  EXPECT_LT(took, 20.0);  // far below the peer's delay; generous for a loaded machine
}

TEST(Http, RejectsBadInputWithoutEchoingHeaderValues) {
  HttpsPeer peer;
  HttpResponse resp;
  HttpRequest req;
  req.url = peer.url("localhost", "/");
  // Sent as it stands, the line break would end this header and start a second one, Injected: 1.
  // The request must be refused with the header's name in the message and no part of its value.
  req.headers = {{"X-Api-Key", "sekrit\r\nInjected: 1"}};
  Status s = http_request(trusting(peer), req, resp);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("X-Api-Key"), std::string::npos) << s.message;
  EXPECT_EQ(s.message.find("sekrit"), std::string::npos) << s.message;
  EXPECT_EQ(s.message.find("Injected"), std::string::npos) << s.message;
  // Without this the bad header would still be refused, and the URL checks below would prove
  // nothing.
  req.headers.clear();
  req.url = "not a url";
  EXPECT_FALSE(http_request(trusting(peer), req, resp).ok());
  // A well-formed address where nothing listens, so the failure comes from connecting and not from
  // parsing.
  req.url = "https://localhost:" + std::to_string(closed_loopback_port()) + "/";
  s = http_request(trusting(peer), req, resp);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message.find("localhost"), std::string::npos) << s.message;
  EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
