#pragma once
// An HTTPS server of the tests' own on loopback (tests/support/https_peer.py),
// run as a child process for the life of one HttpsPeer. Its certificate comes
// from a throw-away CA (ca_file(): put it in network.ca_file); it names
// localhost, www.localhost, *.localhost and 127.0.0.1. Each peer has its own
// port (bound to port 0) and its own directory, so tests may run in parallel.
//
// Answers come from routes: a JSON object that maps "path?query", a path or
// "*" to an answer ({status, headers, body | body_base64 | body_file |
// body_size, chunked, delay_s, close_without_answer, redirect,
// require_headers}); see https_peer.py. Routes may be changed at any time.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct PeerRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The value of the first header called `name` (any case), or "" and
  // false in `found`.
  std::string header(const std::string& name, bool* found = nullptr) const;
};

class HttpsPeer {
 public:
  // Starts the peer with `routes`; throws std::runtime_error when it cannot.
  explicit HttpsPeer(const nlohmann::json& routes = nlohmann::json::object());
  ~HttpsPeer();
  HttpsPeer(const HttpsPeer&) = delete;
  HttpsPeer& operator=(const HttpsPeer&) = delete;

  int port() const { return port_; }
  std::string ca_file() const;              // PEM of the CA that signed the peer's certificate
  std::string dir() const { return dir_; }  // the peer's own scratch directory
  std::string url(const std::string& host, const std::string& path_and_query) const;

  void set_routes(const nlohmann::json& routes);  // takes effect for the next request
  std::vector<PeerRequest> requests() const;      // every request so far, in order
  void clear_requests();

 private:
  std::string dir_;
  int pid_ = -1;
  int port_ = 0;
};

// Standard base64 (the peer's log keeps bodies so); padding is skipped.
std::string base64_decode(const std::string& in);

// A loopback TCP port on which nothing listens (bound, then closed), for
// tests of a refused connection.
int closed_loopback_port();
