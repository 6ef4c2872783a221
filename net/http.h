#pragma once
// One HTTPS request through libcurl, the way every network call of the
// system is made: TLS verified against the system store plus an extra CA
// bundle, a whole-request time-out, a bounded number of redirects and a
// bounded body, so a broken peer can never freeze the assistant. Blocks until the answer or the
// failure.
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"

// The [network] settings, the only ones a request needs.
struct NetworkSettings {
  std::string ca_file;    // extra PEM bundle trusted besides the system store; empty: none
  double timeout_s = 20;  // one request, connect to last byte; not above zero: 20
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // the only headers set
  std::string body;                                          // sent with POST
  std::size_t max_body = 16u << 20;                          // answer bytes accepted
  long max_redirects = 5;  // 0: a redirect is returned as the answer
  // Ends the request within a tenth of a second once asked (as a stop
  // request of the program does): the one who asked no longer waits for it.
  std::stop_token stop;
};

struct HttpResponse {
  long status = 0;           // HTTP status of the final answer
  std::string content_type;  // the Content-Type header, as sent
  std::string body;
};

// The caller's headers go along on every redirect, to whatever host it
// names; a request that carries a secret should set max_redirects = 0.
// Fails (with a readable message naming the URL's host, never a header value)
// on no connection, time-out, TLS failure, too many redirects or a body over
// the limit, and with Stopped on a stop (req.stop or the program's). Any
// HTTP status counts as an answer; callers judge it.
Status http_request(const NetworkSettings& settings, const HttpRequest& req, HttpResponse& resp);
