#pragma once
// A small HTTPS and WebSocket server over civetweb (the only file that sees
// civetweb's API): TLS with one certificate, the listening addresses and
// port, bounds on threads, waiting connections, header size, body size and
// time, TCP_NODELAY on every connection, and two kinds of handler: one for
// every HTTP request, and one set for WebSocket connections to one path.
//
// Threads: civetweb runs each connection on a worker of its pool, and a
// WebSocket keeps its worker for its whole life; the handlers run there. A
// handler must never wait on the caller's main loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

struct HttpsBounds {
  // Workers: each HTTP connection holds one while it is served or kept
  // alive, each WebSocket for its life, each new connection during its TLS
  // handshake (3 s at most). Idle workers wait on a condition: they cost
  // no processor time.
  int threads = 64;
  int waiting_connections = 64;     // accepted, waiting for a worker; beyond: the kernel's backlog
  std::size_t header_bytes = 8192;  // a request whose head is longer gets 413
  std::size_t body_bytes = 4096;    // a body that is longer gets 413, unread
  int request_timeout_ms = 5000;    // an unfinished request, or an idle kept-alive connection, ends
  // A WebSocket silent this long gets a ping; silent after three, it is closed.
  int websocket_ping_ms = 5000;
};

struct HttpsRequest {
  std::string method;          // "GET", "POST", …
  std::string path;            // decoded, without the query
  std::string query;           // raw, without '?'
  std::string host;            // the Host header
  std::string origin;          // the Origin header, "" when none
  std::string authorization;   // the Authorization header, "" when none
  std::string content_type;    // the Content-Type header, "" when none
  std::string remote_address;  // the peer's address
  std::string body;            // the whole body (at most HttpsBounds::body_bytes)
};

struct HttpsReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // more header lines
};

// A WebSocket connection's number: stays unique for the server's life, so
// a late send to a closed connection finds nothing instead of a stranger.
using WebSocketId = std::uint64_t;

struct HttpsHandlers {
  // Every HTTP request but a WebSocket upgrade to `websocket_path`.
  std::function<HttpsReply(const HttpsRequest&)> http;
  std::string websocket_path;
  // An upgrade request (no body): an empty reply body and status 101
  // accepts it; any other reply refuses it and is sent as it is.
  std::function<HttpsReply(const HttpsRequest&, WebSocketId)> websocket_open;
  // After the upgrade's answer: the connection may be sent to.
  std::function<void(WebSocketId)> websocket_ready;
  // A text message; false closes the connection.
  std::function<bool(WebSocketId, std::string_view text)> websocket_message;
  std::function<void(WebSocketId)> websocket_closed;
};

struct HttpsPlace {
  std::vector<std::string> addresses;  // IPv4 or IPv6 literals to bind
  int port = 0;
  std::string certificate_file;  // PEM: the private key and its certificate
};

class HttpsServer {
 public:
  // Starts listening on every address; fails (the message names the
  // addresses and the system's reason) when any cannot be bound.
  static Status start(const HttpsPlace& place, const HttpsBounds& bounds, HttpsHandlers handlers,
                      std::unique_ptr<HttpsServer>& server);
  // Stops accepting, closes every connection and joins the workers.
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Sends one text frame to a WebSocket; false when it is gone or the send
  // failed (the connection is then closed). Blocks at most for the
  // connection's send timeout; safe from any thread.
  bool send_text(WebSocketId id, std::string_view text);
  // Closes a WebSocket (its closed handler follows on its worker).
  void close(WebSocketId id);
  // The WebSockets open now.
  std::size_t websocket_count() const;

  struct Impl;

 private:
  explicit HttpsServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
