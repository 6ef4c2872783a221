/*
 * Serves the phone page and its API over HTTPS, and carries presses and pairing news to the main
 * thread and activity back to the phones. A request passes its origin and token checks, then
 * becomes an entry in a bounded queue that the main thread drains after a wake call. Activity goes
 * the other way through an outbox that one sender thread empties over the WebSockets. The server's
 * threads, the main thread and the sender share the queues, buttons, view and socket tables under
 * mutex_, which is released before logging, waking the main loop or calling the server to send or
 * close.
 */
#include "remote/phone_server.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/console_text.h"
#include "base/log.h"
#include "remote/phone_page.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Presses waiting for the main loop; beyond, a press is refused as busy.
constexpr std::size_t kPressQueue = 16;
// Pairing news waiting for the main thread; beyond this the oldest is dropped, so the latest
// outcome still reaches it.
constexpr std::size_t kPairingNewsKept = 8;
// Each phone's presses within the window; beyond, refused as too fast.
constexpr std::size_t kPressesPerWindow = 50;
// Each WebSocket's messages within the window; beyond, it is closed.
constexpr std::size_t kMessagesPerWindow = 20;
// Shared by the press and the message limits. Both slide: an entry counts until it is more than
// this old, rather than being reset at fixed times.
constexpr auto kRateWindow = 10s;
// Phones hearing events at once; a new one puts the oldest out, so stale
// tabs never keep a phone away.
constexpr std::size_t kListeningPhones = 8;
// WebSockets still waiting for their token, and how long one may wait.
constexpr std::size_t kWaitingSockets = 4;
// Counted from the start of the upgrade, so a slow handshake uses up part of the time left for
// sending the token.
constexpr auto kTokenWait = 5s;
// Messages waiting for the sender; beyond, the oldest goes (a page that
// missed some gets the whole view again when it reconnects).
constexpr std::size_t kOutbox = 64;
// The same refusal is logged at most once in this time.
constexpr auto kRefusalQuiet = 5s;

std::string json_text(const nlohmann::json& j) {
  // Invalid UTF-8 is replaced rather than thrown on, so text from outside cannot make building a
  // reply fail. The output is compact, with non-ASCII characters left as they are.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpsReply json_reply(int status, const nlohmann::json& body) {
  HttpsReply r;
  r.status = status;
  r.body = json_text(body);
  return r;
}

HttpsReply error_reply(int status, const std::string& text) {
  return json_reply(status, {{"error", text}});
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A % without two hex digits after it is copied as it stands. For example "a%20b+c%4" gives "a
    // b c%4": %20 and + become spaces, while the cut-off %4 stays.
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// The value of `name` in a query string, decoded; "" when absent.
std::string query_value(std::string_view query, std::string_view name) {
  // The first match wins, and only the value is decoded, not the name. The '=' must follow the
  // name directly, so looking for "token" in "tokens=1&token=x%2By" skips the first pair and gives
  // "x+y".
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=')
      return percent_decoded(pair.substr(name.size() + 1));
  }
  return {};
}

std::string bearer_token(const std::string& authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  // The scheme is matched with its exact case and one space. A header holding only "Bearer " gives
  // "", which on_http treats the same as no token.
  if (authorization.size() <= kBearer.size() ||
      authorization.compare(0, kBearer.size(), kBearer) != 0)
    return {};
  return authorization.substr(kBearer.size());
}

// The page: inline script and style only, talking to this server alone.
const std::vector<std::pair<std::string, std::string>> kPageHeaders = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
     "connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
     "frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
};

std::string refusal_of(const PairOutcome& o) {
  using K = PairOutcome::Kind;
  switch (o.kind) {
    case K::wrong_code:
      return "配對碼不對";
    case K::expired_code:
      return "配對碼已過期";
    case K::reused_code:
      return "配對碼已用過";
    case K::locked:
      return "配對碼錯太多次，配對暫停 " + std::to_string(o.retry_after.count()) + " 秒";
    case K::bad_name:
      return "手機名稱不能是空的";
    case K::store_failed:
      return "無法記下這支手機";
    case K::paired:
      break;
  }
  // Reached for paired, which has no refusal; on_pair calls this for the other outcomes only.
  return {};
}

int status_of(PairOutcome::Kind k) {
  using K = PairOutcome::Kind;
  switch (k) {
    case K::locked:
      return 429;
    case K::bad_name:
      return 400;
    case K::store_failed:
      return 500;
    default:
      // The wrong, expired and reused codes share this status; the text from refusal_of tells them
      // apart.
      return 403;
  }
}

// The address as a URL's host part.
std::string url_host(const std::string& address) {
  // A colon marks an IPv6 address, which a URL needs in brackets to keep it apart from the port.
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

// pairing_ is built from setup_, not from the moved-from parameter, so setup_ must stay declared
// before pairing_ in the class.
PhoneRemote::PhoneRemote(PhoneRemoteSetup setup)
    : setup_(std::move(setup)), pairing_(setup_.folder / kPhonesFile, Clock::now, setup_.rules) {
  // These strings are compared whole with a browser's Origin header, so they carry scheme, host
  // and port and no trailing slash. The first one is also what address() gives out.
  for (const std::string& a : setup_.addresses)
    origins_.push_back("https://" + url_host(a) + ":" + std::to_string(setup_.port));
}

// The order matters: the identity is loaded while setup still holds its folder, and identity_ is
// set before the server starts because on_pair reads it without a lock. On failure `remote` is
// left untouched and the half-made object is destroyed.
Status PhoneRemote::start(PhoneRemoteSetup setup, std::shared_ptr<PhoneRemote>& remote,
                          std::string& identity_note) {
  TlsIdentity identity;
  if (Status s = load_or_make_identity(setup.folder, identity); !s) return s;
  identity_note = identity.replaced;
  std::shared_ptr<PhoneRemote> r(new PhoneRemote(std::move(setup)));
  r->identity_ = identity;
  // The handlers keep a plain pointer, not a shared one: the object owns the server, so a shared
  // pointer held by the server would keep both alive for good.
  PhoneRemote* self = r.get();
  HttpsHandlers h;
  h.http = [self](const HttpsRequest& q) { return self->on_http(q); };
  h.websocket_path = "/api/events";
  h.websocket_open = [self](const HttpsRequest& q, WebSocketId id) {
    return self->on_websocket_open(q, id);
  };
  h.websocket_ready = [self](WebSocketId id) { self->on_websocket_ready(id); };
  h.websocket_message = [self](WebSocketId id, std::string_view t) {
    return self->on_websocket_message(id, t);
  };
  h.websocket_closed = [self](WebSocketId id) { self->on_websocket_closed(id); };
  HttpsPlace place{self->setup_.addresses, self->setup_.port, identity.key.string()};
  std::unique_ptr<HttpsServer> server;
  if (Status s = HttpsServer::start(place, self->setup_.bounds, std::move(h), server); !s) return s;
  {
    // Handlers may already be running on the server's threads here, and they read server_ under
    // mutex_; until it is set they see null and skip closing sockets.
    std::lock_guard lock(self->mutex_);
    self->server_ = std::move(server);
  }
  self->sender_.start([self](std::stop_token stop) { self->send_loop(stop); },
                      [self] {
                        // The sender holds mutex_ from its stop check until it waits, so a
                        // notification made with mutex_ held cannot fall between the two and be
                        // missed.
                        std::lock_guard lock(self->mutex_);
                        self->wake_sender_.notify_all();
                      });
  remote = std::move(r);
  return Status::Ok();
}

PhoneRemote::~PhoneRemote() {
  // The sender goes first because send_loop uses a plain server pointer with mutex_ released;
  // destroying the server before it would leave that pointer dangling.
  sender_.stop();
  // The handlers that run while the server stops see no server to close
  // sockets through.
  std::unique_ptr<HttpsServer> server;
  {
    std::lock_guard lock(mutex_);
    server = std::move(server_);
  }
  // Done without mutex_, since handlers still finishing need it, on_websocket_closed among them;
  // holding it here could deadlock.
  server.reset();
}

std::string PhoneRemote::address() const { return origins_.empty() ? "" : origins_.front(); }

std::string PhoneRemote::pairing_address(const std::string& code) const {
  // The code sits in the fragment, after the #, which a browser keeps to itself and does not send
  // with the page request.
  return address() + "/#c=" + code;
}

// --- the main thread ---

void PhoneRemote::set_buttons(std::vector<PhoneButton> buttons,
                              std::shared_ptr<const void> source) {
  // buttons_source_ is not guarded by mutex_, so set_buttons and buttons_from must both stay on
  // the main thread. buttons_ is guarded, because on_press searches it from the server's threads.
  buttons_source_ = source;
  std::lock_guard lock(mutex_);
  buttons_ = std::move(buttons);
}

bool PhoneRemote::buttons_from(const std::shared_ptr<const void>& source) const {
  // Same owner means that neither orders before the other. Comparing ownership rather than
  // addresses keeps a new object that reuses a freed one's address from passing as the old source.
  // An empty source counts as expired, so the answer is then false.
  return !buttons_source_.owner_before(source) && !source.owner_before(buttons_source_) &&
         !buttons_source_.expired();
}

std::optional<PairingNews> PhoneRemote::next_pairing_news() {
  std::lock_guard lock(mutex_);
  if (pairing_news_.empty()) return std::nullopt;
  PairingNews n = std::move(pairing_news_.front());
  pairing_news_.pop_front();
  return n;
}

void PhoneRemote::tell_window(PairingNews news) {
  {
    std::lock_guard lock(mutex_);
    if (pairing_news_.size() >= kPairingNewsKept) pairing_news_.pop_front();
    pairing_news_.push_back(std::move(news));
  }
  // Called after the lock is released, so that whatever it runs may take mutex_, as
  // next_pairing_news does.
  if (setup_.wake) setup_.wake();
}

std::optional<PhonePress> PhoneRemote::next_press(bool& more) {
  std::lock_guard lock(mutex_);
  more = false;
  if (presses_.empty()) return std::nullopt;
  PhonePress p = std::move(presses_.front());
  presses_.pop_front();
  // Tells the caller whether to come back, so it can handle one press at a time without relying on
  // another wake. Each press taken frees a place in the queue.
  more = !presses_.empty();
  return p;
}

void PhoneRemote::report(const Activity& a) {
  std::lock_guard lock(mutex_);
  // Id 0 addresses all listening phones. view_ changes under the same lock that covers building a
  // hello, so a hello reflects an activity either wholly or not at all.
  for (std::string& m : phone_events(view_, a)) queue(0, std::move(m));
}

std::size_t PhoneRemote::phones_listening() const {
  std::lock_guard lock(mutex_);
  // A socket opened with a valid token counts from its admission, before its upgrade has finished.
  return listening_.size();
}

// --- the server's threads ---

bool PhoneRemote::origin_ok(const HttpsRequest& r) const {
  // Scripts send none; a browser always does on a POST and an upgrade.
  return r.origin.empty() ||
         std::find(origins_.begin(), origins_.end(), r.origin) != origins_.end();
}

std::optional<std::string> PhoneRemote::phone_of(std::string_view token) const {
  // An empty token is refused without looking at the store. pairing_ has a lock of its own, so
  // mutex_ need not be held here.
  if (token.empty()) return std::nullopt;
  return pairing_.phone_of(token);
}

// Returns true when the line should be left out of the log. It takes mutex_ itself, so neither it
// nor refuse_line may be called with that lock held. Suppressed repeats do not extend the quiet
// time: a line logged at 0 s is dropped at 3 s and logged again at 5 s.
bool PhoneRemote::quiet(const std::string& line) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  auto [at, fresh] = last_refusal_.try_emplace(line, now);
  if (!fresh && now - at->second < kRefusalQuiet) return true;
  at->second = now;
  // A flood of different lines cannot grow the table without end.
  if (last_refusal_.size() > 64) last_refusal_.clear();
  return false;
}

void PhoneRemote::refuse_line(const std::string& reason, const std::string& from) {
  // The sender's address is part of the line, so the quiet time runs separately for each address
  // and reason.
  const std::string line = "📱 手機遙控拒絕 " + from + "：" + reason;
  if (!quiet(line)) log_line(line);
}

HttpsReply PhoneRemote::on_http(const HttpsRequest& r) {
  if (r.path == "/" || r.path == "/index.html") {
    if (r.method != "GET") return error_reply(405, "只能用 GET");
    HttpsReply page;
    page.content_type = "text/html; charset=utf-8";
    page.body = std::string(phone_page());
    page.headers = kPageHeaders;
    return page;
  }
  if (!r.path.starts_with("/api/")) return error_reply(404, "沒有這個網址");
  if (r.method != "POST") return error_reply(405, "只能用 POST");
  if (!origin_ok(r)) {
    refuse_line("來源 " + shown(r.origin) + " 不是 MERU 的網頁", r.remote_address);
    return error_reply(403, "來源不是 MERU 的網頁");
  }
  // Pairing comes before the token check because a new phone has no token yet; the origin check
  // above still applies to it.
  if (r.path == "/api/pair") return on_pair(r);
  if (r.path != "/api/button" && r.path != "/api/listen") return error_reply(404, "沒有這個網址");
  const std::string token = bearer_token(r.authorization);
  if (token.empty()) {
    refuse_line("沒有通行碼", r.remote_address);
    return error_reply(401, "沒有通行碼，請重新配對");
  }
  const std::optional<std::string> phone = phone_of(token);
  if (!phone) {
    refuse_line("通行碼不對（或這支手機已被移除）", r.remote_address);
    return error_reply(401, "通行碼不對，請重新配對");
  }
  return on_press(r, *phone);
}

HttpsReply PhoneRemote::on_pair(const HttpsRequest& r) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // check turns into a 400.
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("code") ||
      !body["code"].is_string())
    return error_reply(400, "要有配對碼：{\"code\": \"123456\", \"name\": \"…\"}");
  // A missing name or one that is not a string becomes "", which pair refuses as bad_name without
  // using up the code.
  const std::string name =
      body.contains("name") && body["name"].is_string() ? body["name"].get<std::string>() : "";
  const PairOutcome o = pairing_.pair(body["code"].get<std::string>(), name);
  if (o.kind != PairOutcome::Kind::paired) {
    const std::string why = refusal_of(o);
    // Neither the code sent nor the standing one: a guess logged would
    // tell a watcher nothing, the standing one everything.
    if (const std::string line = "📱 配對被拒：" + why; !quiet(line)) log_line(line);
    HttpsReply reply = error_reply(status_of(o.kind), why);
    if (o.kind == PairOutcome::Kind::locked) {
      reply.headers.emplace_back("Retry-After", std::to_string(o.retry_after.count()));
      // An empty name with a time is how the window learns of a lock. It is sent for each attempt
      // refused as locked, so the time shown can follow what remains.
      tell_window({"", o.retry_after});
    }
    return reply;
  }
  log_line("📱 " + o.name + " 已配對");
  // The window shows the phone and puts the used code away.
  tell_window({o.name, {}});
  // This reply is the one place the token is handed out, as the store keeps only its hash. The
  // check digits are computed from the code the phone sent, so they can be compared with those on
  // MERU's screen.
  return json_reply(200, {{"token", o.token},
                          {"name", o.name},
                          {"check", PhonePairing::check_code(identity_.public_key_sha256,
                                                             body["code"].get<std::string>())}});
}

HttpsReply PhoneRemote::on_press(const HttpsRequest& r, const std::string& phone) {
  PhonePress press;
  press.phone = phone;
  if (r.path == "/api/listen") {
    press.kind = PhonePress::Kind::listen;
  } else {
    const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("button") ||
        !body["button"].is_string())
      return error_reply(400, "要有按鈕：{\"button\": \"G00\"}");
    const std::string wanted = body["button"].get<std::string>();
    // Held to the end of this block only; the queue step below locks again. The bytes are copied
    // out because set_buttons may replace the list as soon as the lock is gone.
    std::lock_guard lock(mutex_);
    auto it = std::find_if(buttons_.begin(), buttons_.end(),
                           [&](const PhoneButton& b) { return b.token == wanted; });
    // Only what a button row maps to now: nothing else can be run from here.
    if (it == buttons_.end()) return error_reply(404, "沒有這個按鈕");
    press.token = it->bytes;
  }
  enum class Verdict { queued, too_fast, busy } verdict;
  {
    // Checking the limits and queueing happen under one lock, so two threads cannot both take the
    // last place.
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    auto& recent = recent_presses_[phone];
    while (!recent.empty() && now - recent.front() > kRateWindow) recent.pop_front();
    // Only queued presses are recorded, so refused ones do not prolong the wait. With 50 presses
    // queued within 10 s, the next gets a 429 until the oldest of them is more than 10 s old.
    if (recent.size() >= kPressesPerWindow) {
      verdict = Verdict::too_fast;
    } else if (presses_.size() >= kPressQueue) {
      verdict = Verdict::busy;
    } else {
      verdict = Verdict::queued;
      recent.push_back(now);
      presses_.push_back(std::move(press));
    }
  }
  if (verdict == Verdict::too_fast) {
    refuse_line("按得太快", r.remote_address);
    return error_reply(429, "按得太快，請稍等");
  }
  if (verdict == Verdict::busy) return error_reply(503, "MERU 正忙，請稍後再按");
  if (setup_.wake) setup_.wake();
  // 202, not 200: the press is only queued, and the main thread has yet to act on it.
  return json_reply(202, {{"ok", true}});
}

// Expects mutex_ held and the socket already in sockets_. It appends at the back, so listening_
// runs oldest first; the callers then trim it to kListeningPhones from the front.
void PhoneRemote::admit(WebSocketId id, const std::string& phone) {
  sockets_[id].phone = phone;
  listening_.push_back(id);
}

HttpsReply PhoneRemote::on_websocket_open(const HttpsRequest& r, WebSocketId id) {
  // A page elsewhere that a browser on the network opened must not listen in.
  if (!origin_ok(r)) {
    refuse_line("來源 " + shown(r.origin) + " 不是 MERU 的網頁", r.remote_address);
    return error_reply(403, "來源不是 MERU 的網頁");
  }
  // A token may come in the query or, when there is none, in a message after the upgrade. A wrong
  // token is refused at once; a missing one only starts the wait.
  const std::string token = query_value(r.query, "token");
  std::optional<std::string> phone;
  if (!token.empty()) {
    phone = phone_of(token);
    if (!phone) {
      refuse_line("通行碼不對（或這支手機已被移除）", r.remote_address);
      return error_reply(401, "通行碼不對，請重新配對");
    }
  }
  std::vector<WebSocketId> put_out;
  HttpsServer* server;
  {
    std::lock_guard lock(mutex_);
    server = server_.get();
    if (!phone) {
      std::size_t waiting = 0;
      // Sockets already being closed are not counted, so they do not hold a place. With 4 waiting,
      // a fifth without a token gets a 503.
      for (const auto& [_, s] : sockets_) waiting += s.phone.empty() && !s.put_out;
      if (waiting >= kWaitingSockets) return error_reply(503, "連線太多");
    }
    Socket& s = sockets_[id];
    s.opened = Clock::now();
    wake_sender_.notify_all();  // it times the upgrade
    if (phone) {
      admit(id, *phone);
      // The newcomer is at the back, so it is not the one put out: with 8 listening, it makes 9
      // and the front one goes. The closing itself waits until mutex_ is released.
      while (listening_.size() > kListeningPhones) {
        put_out.push_back(listening_.front());
        listening_.pop_front();
      }
    }
  }
  if (!put_out.empty()) refuse_line("連線太多，最舊的一個已關閉", r.remote_address);
  for (WebSocketId old : put_out)
    if (server) server->close(old);
  HttpsReply ok;
  ok.status = 101;
  return ok;
}

void PhoneRemote::on_websocket_ready(WebSocketId id) {
  std::lock_guard lock(mutex_);
  auto it = sockets_.find(id);
  // The sender may have dropped the entry already, if the upgrade took longer than kTokenWait.
  if (it == sockets_.end()) return;
  it->second.ready = true;
  // The hello waits for the finished upgrade. A socket without a phone gets its hello from
  // on_websocket_message once its token is accepted.
  if (!it->second.phone.empty()) queue(id, phone_hello(view_, buttons_));
  // One that waits for its token is timed by the sender.
  wake_sender_.notify_all();
}

// Returning false ends the connection. The limit applies before the token is looked at, so
// attempts with a token count too: the 21st message within 10 s is refused.
bool PhoneRemote::on_websocket_message(WebSocketId id, std::string_view text) {
  std::unique_lock lock(mutex_);
  auto it = sockets_.find(id);
  if (it == sockets_.end()) return false;
  Socket& s = it->second;
  const Clock::time_point now = Clock::now();
  while (!s.messages.empty() && now - s.messages.front() > kRateWindow) s.messages.pop_front();
  if (s.messages.size() >= kMessagesPerWindow) return false;
  s.messages.push_back(now);
  if (!s.phone.empty()) return true;  // the page has nothing to say; a ping of its own is fine
  // phone_of may read the store from disk and refuse_line takes mutex_, so the lock is given up
  // here. From this point `s` must not be used, since another thread may erase the socket.
  lock.unlock();
  const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
  std::optional<std::string> phone;
  if (!body.is_discarded() && body.is_object() && body.contains("token") &&
      body["token"].is_string())
    phone = phone_of(body["token"].get<std::string>());
  if (!phone) {
    refuse_line("通行碼不對（或這支手機已被移除）", "WebSocket");
    return false;
  }
  std::vector<WebSocketId> put_out;
  HttpsServer* server;
  {
    std::lock_guard again(mutex_);
    server = server_.get();
    // The socket may have closed while the token was checked; without this test admit would create
    // a new entry for a dead id.
    if (!sockets_.count(id)) return false;
    admit(id, *phone);
    while (listening_.size() > kListeningPhones) {
      put_out.push_back(listening_.front());
      listening_.pop_front();
    }
    // Queued under the same lock as the admission, so no report can slip in between the view this
    // hello shows and the events that follow it.
    queue(id, phone_hello(view_, buttons_));
  }
  for (WebSocketId old : put_out)
    if (server) server->close(old);
  return true;
}

void PhoneRemote::on_websocket_closed(WebSocketId id) {
  std::lock_guard lock(mutex_);
  sockets_.erase(id);
  // A socket that was put out or still waiting is not in listening_, and then this removes
  // nothing.
  listening_.erase(std::remove(listening_.begin(), listening_.end(), id), listening_.end());
}

// Expects mutex_ held. `to` is one socket, or 0 for all phones listening when the sender takes the
// batch.
void PhoneRemote::queue(WebSocketId to, std::string text) {
  if (outbox_.size() >= kOutbox) outbox_.pop_front();
  outbox_.push_back({to, std::move(text)});
  wake_sender_.notify_all();
}

void PhoneRemote::send_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The soonest a socket waiting for its token runs out of time.
    std::optional<Clock::time_point> soonest;
    std::vector<WebSocketId> late;
    const Clock::time_point now = Clock::now();
    // The iterator is advanced by hand because erase already returns the next entry.
    for (auto it = sockets_.begin(); it != sockets_.end();) {
      const Socket& s = it->second;
      // One deadline covers both stages. A socket opened at 0 s that becomes ready at 2 s without
      // a token is closed from 5 s on, not from 7 s.
      const bool due = now - s.opened >= kTokenWait;
      if (!s.ready && due) {
        // Its upgrade never finished: no close will come for it.
        const WebSocketId id = it->first;
        listening_.erase(std::remove(listening_.begin(), listening_.end(), id), listening_.end());
        it = sockets_.erase(it);
        continue;
      }
      if (s.ready && s.phone.empty() && !s.put_out) {
        if (due)
          late.push_back(it->first);
        else if (!soonest || s.opened + kTokenWait < *soonest)
          soonest = s.opened + kTokenWait;
      } else if (!s.ready && (!soonest || s.opened + kTokenWait < *soonest)) {
        soonest = s.opened + kTokenWait;
      }
      ++it;
    }
    // Nothing to do yet: sleep until the earliest deadline, or until notified when there is none.
    // The loop then starts over, so a stop, a spurious wake or a new socket is judged afresh.
    if (outbox_.empty() && late.empty()) {
      if (soonest)
        wake_sender_.wait_until(lock, *soonest);
      else
        wake_sender_.wait(lock);
      continue;
    }
    std::deque<Outgoing> out;
    out.swap(outbox_);
    const std::vector<WebSocketId> all(listening_.begin(), listening_.end());
    HttpsServer* server = server_.get();
    // Marked before the lock is released so that a later round does not close it again. The entry
    // itself stays until on_websocket_closed removes it.
    for (WebSocketId id : late) sockets_[id].put_out = true;
    lock.unlock();
    // A slow phone holds up this thread only, never the main loop; what
    // queues meanwhile loses its oldest messages.
    if (server) {
      // `server` stays valid without the lock because the destructor stops this thread before it
      // takes the server away.
      for (WebSocketId id : late) server->close(id);
      for (const Outgoing& m : out) {
        if (m.to)
          server->send_text(m.to, m.text);
        else
          for (WebSocketId id : all) server->send_text(id, m.text);
      }
    }
    lock.lock();
  }
}
