#pragma once
// The phone remote's server: the page (GET /) and a small API over HTTPS on
// the local network, for the page and for any script alike.
//
//   POST /api/pair    {"code":"123456","name":"…"} -> {"token":"…","name":"…","check":"1234"}
//   POST /api/button  {"button":"G00"}   Authorization: Bearer TOKEN -> 202 {"ok":true}
//   POST /api/listen  {}                 Authorization: Bearer TOKEN -> 202 {"ok":true}
//   GET  /api/events  WebSocket; ?token=TOKEN, or {"token":"…"} as the first message;
//                     JSON text frames (remote/phone_events.h)
//
// Every request but the page and pairing needs a paired phone's token; an
// Origin header, when a browser sends one, must be the server's own
// https://ADDRESS:PORT; a body is at most 4 KiB, a WebSocket message too;
// each phone's presses, each WebSocket's messages and the WebSockets
// themselves are bounded. A refusal is one console line (the same reason
// at most once in a few seconds), never with a token or a code in it.
//
// Nothing here runs a command: an accepted press waits in a bounded queue
// for the main loop (next_press), which it wakes; the main thread only ever
// hands over reports and buttons, which never wait on the network.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/stoppable_thread.h"
#include "core/activity.h"
#include "net/https_server.h"
#include "net/tls_identity.h"
#include "remote/phone_events.h"
#include "remote/phone_pairing.h"

// One press a phone sent, for the main loop.
struct PhonePress {
  enum class Kind { button, listen };
  Kind kind = Kind::button;
  std::string token;  // button: the row's token, its exact bytes
  std::string phone;  // the phone's name
};

// What a pairing request did, for the window: a phone paired, or pairing
// locked by a burst of wrong codes.
struct PairingNews {
  std::string paired;                  // the name of the phone that paired; empty: a lock
  std::chrono::seconds locked_for{0};  // a lock: how long it lasts
};

struct PhoneRemoteSetup {
  std::vector<std::string> addresses;  // where to listen; the first one is shown
  int port = 8443;
  std::filesystem::path folder;  // the per-user phone folder: certificate, key, phones.txt
  PairingRules rules;
  HttpsBounds bounds;
  std::function<void()> wake;  // wakes the main loop, from any thread
};

class PhoneRemote {
 public:
  // Loads or makes the identity, opens the store and starts listening.
  // `identity_note` gets why a kept identity had to be made anew ("" when
  // none was).
  static Status start(PhoneRemoteSetup setup, std::shared_ptr<PhoneRemote>& remote,
                      std::string& identity_note);
  ~PhoneRemote();
  PhoneRemote(const PhoneRemote&) = delete;
  PhoneRemote& operator=(const PhoneRemote&) = delete;

  // "https://ADDRESS:PORT" of the first address (IPv6 in brackets).
  std::string address() const;
  // The page's address with a pairing code: address() + "/#c=" + code.
  std::string pairing_address(const std::string& code) const;
  PhonePairing& pairing() { return pairing_; }
  const TlsIdentity& identity() const { return identity_; }

  // --- the main thread ---
  // The buttons the rows in force map to; a press of any other is refused.
  // `source` is what they were made from (the command tables): taken_from
  // tells whether they still are.
  void set_buttons(std::vector<PhoneButton> buttons, std::shared_ptr<const void> source);
  bool buttons_from(const std::shared_ptr<const void>& source) const;
  // The oldest press not yet taken; `more` tells whether others wait.
  std::optional<PhonePress> next_press(bool& more);
  // One activity report: the pages hear of what they show.
  void report(const Activity& a);
  // The oldest pairing news not yet taken (the loop is woken for each).
  std::optional<PairingNews> next_pairing_news();

  // WebSockets past their upgrade and token (for the tests' and the
  // benchmark's figures).
  std::size_t phones_listening() const;

  struct Bounds;

 private:
  explicit PhoneRemote(PhoneRemoteSetup setup);

  struct Socket {
    std::string phone;  // "" until its token came
    std::chrono::steady_clock::time_point opened;
    bool ready = false;    // upgraded (a peer gone before that never gets a close)
    bool put_out = false;  // its time for a token ran out: being closed
    std::deque<std::chrono::steady_clock::time_point> messages;  // within the rate window
  };
  struct Outgoing {
    WebSocketId to = 0;  // 0: every phone with a token
    std::string text;
  };

  HttpsReply on_http(const HttpsRequest& r);
  HttpsReply on_pair(const HttpsRequest& r);
  HttpsReply on_press(const HttpsRequest& r, const std::string& phone);
  HttpsReply on_websocket_open(const HttpsRequest& r, WebSocketId id);
  void on_websocket_ready(WebSocketId id);
  bool on_websocket_message(WebSocketId id, std::string_view text);
  void on_websocket_closed(WebSocketId id);

  // Whether a browser's Origin (when there is one) is this server's own.
  bool origin_ok(const HttpsRequest& r) const;
  // The phone whose token the request carries, or none.
  std::optional<std::string> phone_of(std::string_view token) const;
  // Whether `line` was logged a moment ago (then it is not again); takes mutex_.
  bool quiet(const std::string& line);
  // Logs a refusal, once per reason in a while.
  void refuse_line(const std::string& reason, const std::string& from);
  // Expects mutex_ held: takes `id` into the phones that hear events, the
  // oldest put out when they are too many.
  void admit(WebSocketId id, const std::string& phone);
  void queue(WebSocketId to, std::string text);  // expects mutex_ held
  // Queues `news` for the main thread and wakes it (takes mutex_).
  void tell_window(PairingNews news);
  void send_loop(std::stop_token stop);

  PhoneRemoteSetup setup_;
  TlsIdentity identity_;
  PhonePairing pairing_;
  std::vector<std::string> origins_;  // the Origins a browser on the page sends

  mutable std::mutex mutex_;
  std::condition_variable wake_sender_;
  std::vector<PhoneButton> buttons_;          // the rows in force, by token
  std::weak_ptr<const void> buttons_source_;  // main thread only
  std::deque<PhonePress> presses_;
  std::deque<PairingNews> pairing_news_;  // bounded: the window needs only the last ones
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> recent_presses_;
  std::map<WebSocketId, Socket> sockets_;  // opened, with or without a token yet
  std::deque<WebSocketId> listening_;      // those with a token, oldest first
  std::deque<Outgoing> outbox_;
  std::map<std::string, std::chrono::steady_clock::time_point> last_refusal_;  // by line
  PhoneView view_;

  // Declared last: stopped first, before what they use goes.
  std::unique_ptr<HttpsServer> server_;
  StoppableThread sender_;
};
