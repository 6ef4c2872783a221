#include "net/https_server.h"

#include <civetweb.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

struct HttpsServer::Impl {
  HttpsBounds bounds;
  HttpsHandlers handlers;
  mg_context* ctx = nullptr;
  std::atomic<WebSocketId> next_id{1};
  mutable std::mutex mutex;
  // The WebSockets past their upgrade, by number. A send holds `mutex`
  // while it writes, so the close handler (which takes `mutex` to remove
  // the entry) cannot free the connection under it.
  std::map<WebSocketId, mg_connection*> sockets;
  std::map<WebSocketId, bool> closing;  // close() asked: the next message ends it
  // While starting: the first reason civetweb gives for a listening
  // address it could not bind ("Address already in use").
  std::atomic<bool> starting{false};
  std::string bind_failure;  // under `mutex`
};

namespace {

using Impl = HttpsServer::Impl;

std::string header_of(const mg_connection* conn, const char* name) {
  const char* v = mg_get_header(conn, name);
  return v ? v : "";
}

HttpsRequest request_of(const mg_connection* conn) {
  const mg_request_info* ri = mg_get_request_info(conn);
  HttpsRequest r;
  r.method = ri->request_method ? ri->request_method : "";
  r.path = ri->local_uri ? ri->local_uri : "";
  r.query = ri->query_string ? ri->query_string : "";
  r.remote_address = ri->remote_addr;
  r.host = header_of(conn, "Host");
  r.origin = header_of(conn, "Origin");
  r.authorization = header_of(conn, "Authorization");
  r.content_type = header_of(conn, "Content-Type");
  return r;
}

void send_reply(mg_connection* conn, const HttpsReply& reply) {
  mg_response_header_start(conn, reply.status);
  mg_response_header_add(conn, "Content-Type", reply.content_type.c_str(), -1);
  mg_response_header_add(conn, "Content-Length", std::to_string(reply.body.size()).c_str(), -1);
  // Nothing the server says may be kept by a cache or read as another type.
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
  mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
  for (const auto& [name, value] : reply.headers)
    mg_response_header_add(conn, name.c_str(), value.c_str(), -1);
  mg_response_header_send(conn);
  if (!reply.body.empty()) mg_write(conn, reply.body.data(), reply.body.size());
}

// Reads the body whole when it is within the bound; false when it is not
// (or the peer stopped sending).
bool read_body(mg_connection* conn, std::size_t limit, std::string& body) {
  const long long announced = mg_get_request_info(conn)->content_length;
  if (announced > static_cast<long long>(limit)) return false;
  char buf[1024];
  for (;;) {
    int n = mg_read(conn, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    body.append(buf, static_cast<std::size_t>(n));
    if (body.size() > limit) return false;
  }
}

int on_request(mg_connection* conn, void* data) {
  auto* impl = static_cast<Impl*>(data);
  HttpsRequest request = request_of(conn);
  if (!read_body(conn, impl->bounds.body_bytes, request.body)) {
    // Also ends the connection, so the rest of the body is never read.
    mg_send_http_error(conn, 413, "%s", "request body too large");
    return 413;
  }
  HttpsReply reply = impl->handlers.http(request);
  send_reply(conn, reply);
  return reply.status;
}

WebSocketId id_of(const mg_connection* conn) {
  return reinterpret_cast<std::uintptr_t>(mg_get_user_connection_data(conn));
}

int on_websocket_connect(const mg_connection* conn, void* data) {
  auto* impl = static_cast<Impl*>(data);
  const WebSocketId id = impl->next_id++;
  HttpsReply reply = impl->handlers.websocket_open(request_of(conn), id);
  if (reply.status != 101) {
    // Not upgraded: the refusal is an ordinary answer, written whole here
    // (civetweb's response calls take this connection for a WebSocket
    // already), and the connection ends with it.
    mg_connection* c = const_cast<mg_connection*>(conn);
    const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                             mg_get_response_code_text(conn, reply.status) +
                             "\r\nContent-Type: " + reply.content_type +
                             "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                             "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    mg_write(c, head.data(), head.size());
    mg_write(c, reply.body.data(), reply.body.size());
    return 1;
  }
  mg_set_user_connection_data(conn, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
  return 0;
}

void on_websocket_ready(mg_connection* conn, void* data) {
  auto* impl = static_cast<Impl*>(data);
  const WebSocketId id = id_of(conn);
  {
    std::lock_guard lock(impl->mutex);
    impl->sockets[id] = conn;
  }
  impl->handlers.websocket_ready(id);
}

int on_websocket_data(mg_connection* conn, int bits, char* text, std::size_t size, void* data) {
  auto* impl = static_cast<Impl*>(data);
  const WebSocketId id = id_of(conn);
  {
    std::lock_guard lock(impl->mutex);
    if (impl->closing.count(id)) return 0;
  }
  switch (bits & 0xf) {
    case MG_WEBSOCKET_OPCODE_TEXT:
      return impl->handlers.websocket_message(id, std::string_view(text, size)) ? 1 : 0;
    case MG_WEBSOCKET_OPCODE_PING:
    case MG_WEBSOCKET_OPCODE_PONG:
      return 1;
    default:
      // Close, binary and fragmented messages: none of ours are.
      return 0;
  }
}

void on_websocket_close(const mg_connection* conn, void* data) {
  auto* impl = static_cast<Impl*>(data);
  const WebSocketId id = id_of(conn);
  bool was_ready;
  {
    std::lock_guard lock(impl->mutex);
    was_ready = impl->sockets.erase(id) > 0;
    impl->closing.erase(id);
  }
  if (was_ready) impl->handlers.websocket_closed(id);
}

// civetweb's own messages stay out of the log: they may quote a request's
// address line, and with it a token given as a query parameter. Only the
// reason of a failed bind is kept, while starting, for the caller's line.
int on_log_message(const mg_connection* conn, const char* message) {
  auto* impl = static_cast<Impl*>(mg_get_user_context_data(conn));
  if (!impl || !impl->starting || !message) return 1;
  const std::string_view m = message;
  const std::size_t open = m.rfind(" (");
  if (m.find("cannot bind") == std::string_view::npos || open == std::string_view::npos ||
      !m.ends_with(")"))
    return 1;
  std::lock_guard lock(impl->mutex);
  if (impl->bind_failure.empty())
    impl->bind_failure = std::string(m.substr(open + 2, m.size() - open - 3));
  return 1;
}

std::string listening_ports(const HttpsPlace& place) {
  std::string out;
  for (const std::string& a : place.addresses) {
    if (!out.empty()) out += ',';
    const bool v6 = a.find(':') != std::string::npos;
    out += (v6 ? "[" + a + "]" : a) + ":" + std::to_string(place.port) + "s";
  }
  return out;
}

}  // namespace

HttpsServer::HttpsServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Status HttpsServer::start(const HttpsPlace& place, const HttpsBounds& bounds,
                          HttpsHandlers handlers, std::unique_ptr<HttpsServer>& server) {
  if (place.addresses.empty())
    return Status::Error(Status::Kind::bad_input, "no address to listen on");
  auto impl = std::make_unique<Impl>();
  impl->bounds = bounds;
  impl->handlers = std::move(handlers);

  const std::string ports = listening_ports(place);
  const std::string threads = std::to_string(bounds.threads);
  const std::string queue = std::to_string(bounds.waiting_connections);
  const std::string header = std::to_string(bounds.header_bytes);
  const std::string timeout = std::to_string(bounds.request_timeout_ms);
  const std::string ping = std::to_string(bounds.websocket_ping_ms);
  const char* options[] = {"listening_ports", ports.c_str(), "ssl_certificate",
                           place.certificate_file.c_str(), "num_threads", threads.c_str(),
                           "connection_queue", queue.c_str(), "max_request_size", header.c_str(),
                           "request_timeout_ms", timeout.c_str(), "enable_keep_alive", "yes",
                           "keep_alive_timeout_ms", timeout.c_str(),
                           // One small frame per press or event: sent at once,
                           // not held back for more (44 ms a click without it).
                           "tcp_nodelay", "1", "websocket_timeout_ms", ping.c_str(),
                           "enable_websocket_ping_pong", "yes", nullptr};
  mg_callbacks callbacks{};
  callbacks.log_message = on_log_message;

  mg_init_library(MG_FEATURES_TLS | MG_FEATURES_WEBSOCKET | MG_FEATURES_IPV6);
  char error_text[256] = "";
  mg_error_data error{};
  error.text = error_text;
  error.text_buffer_size = sizeof error_text;
  mg_init_data init{};
  init.callbacks = &callbacks;
  init.user_data = impl.get();
  init.configuration_options = options;
  impl->starting = true;
  impl->ctx = mg_start2(&init, &error);
  impl->starting = false;
  if (!impl->ctx) {
    mg_exit_library();
    std::string where;
    for (const std::string& a : place.addresses)
      where += (where.empty() ? "" : ", ") + a + " port " + std::to_string(place.port);
    std::lock_guard lock(impl->mutex);
    const std::string why = !impl->bind_failure.empty() ? impl->bind_failure
                            : error_text[0]             ? std::string(error_text)
                                                        : std::string("civetweb did not start");
    return Status::Error("cannot listen on " + where + ": " + why);
  }
  mg_set_request_handler(impl->ctx, "/", on_request, impl.get());
  if (!impl->handlers.websocket_path.empty())
    mg_set_websocket_handler(impl->ctx, impl->handlers.websocket_path.c_str(), on_websocket_connect,
                             on_websocket_ready, on_websocket_data, on_websocket_close, impl.get());
  server.reset(new HttpsServer(std::move(impl)));
  return Status::Ok();
}

HttpsServer::~HttpsServer() {
  mg_stop(impl_->ctx);
  mg_exit_library();
}

bool HttpsServer::send_text(WebSocketId id, std::string_view text) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->sockets.find(id);
  if (it == impl_->sockets.end()) return false;
  if (mg_websocket_write(it->second, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size()) > 0)
    return true;
  impl_->closing[id] = true;
  return false;
}

void HttpsServer::close(WebSocketId id) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->sockets.find(id);
  if (it == impl_->sockets.end()) return;
  impl_->closing[id] = true;
  // The peer answers with a close of its own, which ends the worker's loop;
  // one that does not is ended by the unanswered pings.
  (void)mg_websocket_write(it->second, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, "\x03\xe8", 2);
}

std::size_t HttpsServer::websocket_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sockets.size();
}
