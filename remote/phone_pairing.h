#pragma once
// Pairing a phone with MERU, and the phones paired so far. MERU shows a
// one-time code in its window; a phone that sends it back within its time
// gets a token of its own, which it then sends with every request. Only a
// hash of each token is kept, in the store file (phones.txt in the per-user
// phone folder, owner-only), so neither the file nor a backup of it lets
// anyone act as a phone.
//
// Thread-safe: the server's threads call pair and phone_of, the main thread
// reads the code, and `meru --phones` works on the same store from another
// process; each call sees the store as it stands on disk then. (Two
// processes that both change the store within the same moment may lose one
// change: each rewrites the file it has just read.)
//
// Values go up: nothing here logs or says anything. The caller words each
// outcome (the console line of a new code, of a pairing, of a refusal).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

struct PairingCode {
  std::string code;  // 6 digits
  // The end of its validity: from then on it is refused as expired. A code
  // made during a lock is valid for its full time after the lock's end.
  std::chrono::steady_clock::time_point expires;
};

struct PairOutcome {
  enum class Kind {
    paired,
    wrong_code,    // not the standing code nor a recent one (a guess, a typo)
    expired_code,  // a recent code whose time ran out (or that a lock ended)
    reused_code,   // a recent code that already paired a phone
    locked,        // too many wrong codes: pairing refuses every code for a while
    bad_name,      // the name is empty once trimmed, or not UTF-8; the code stays valid
    store_failed,  // the right code, but the store could not be written: nothing paired
  };
  Kind kind = Kind::wrong_code;
  std::string token;  // paired: the phone's bearer token (shown once, stored hashed)
  std::string name;   // paired: the phone's name as stored (trimmed, bounded, made unique)
  // locked: how long pairing stays locked, in whole seconds rounded up.
  std::chrono::seconds retry_after{0};
  std::string problem;  // store_failed: why, naming the file (English, as Status words it)
};

struct PairedPhone {
  std::string name;
  std::string paired_at;  // ISO 8601, local time: "2027-01-01T12:34:56"
};

// The bounds of pairing. The defaults are what MERU uses; a test hook may
// shorten the code's life so an expiry can be seen without waiting.
struct PairingRules {
  std::chrono::seconds code_life{120};    // how long a code stays valid
  int burst = 5;                          // this many wrong codes ...
  std::chrono::seconds burst_window{60};  // ... within this time ...
  std::chrono::seconds lock_time{60};     // ... lock pairing for this long
};

// Longest phone name kept, in characters (UTF-8 code points), before a
// " 2" that makes it unique.
inline constexpr std::size_t kPhoneNameLimit = 40;

// The name `forget` takes for every phone at once; no phone is stored under it.
inline constexpr std::string_view kAllPhones = "all";

class PhonePairing {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `store`: phones.txt; read at once (a missing file: no phones). Its
  // folder is made owner-only with the first phone paired. `now` is the
  // clock codes and locks are timed by (tests give a fake one).
  explicit PhonePairing(std::filesystem::path store, Clock now = std::chrono::steady_clock::now,
                        PairingRules rules = {});

  // The standing code, a new one when none stands or it expired (made_new
  // true then, once per code: the caller announces it). After a pairing
  // and after a lock no code stands, so the next call makes a new one.
  // Throws std::runtime_error when the system gives no randomness.
  std::pair<PairingCode, bool> code();

  // The standing code without making one: none when it was used, expired
  // or dropped by a lock, or none was made yet (the window shows this).
  std::optional<PairingCode> standing_code() const;

  // How long pairing stays locked; zero when it is not.
  std::chrono::seconds locked_for() const;

  // Pairs a phone that sends `code` under the name `name`. In this order:
  // while locked every code is refused (locked); a bad name is refused
  // without using the code; the standing code pairs (and is used up); a
  // recent code is refused as expired or reused; anything else is wrong.
  // Only wrong codes count towards a lock: `burst` of them within
  // `burst_window` lock pairing for `lock_time`, the one that trips it
  // already answered as locked, and the standing code is dropped.
  // Throws std::runtime_error when the system gives no randomness.
  PairOutcome pair(std::string_view code, std::string_view name);

  // The phone a token belongs to (its hash compared in constant time with
  // every stored one), or none. Like every call here it looks at the store
  // first and reads it again when another process changed it, so a phone
  // forgotten by `meru --phones forget` is refused at once. A store that
  // cannot be read (store_status) knows no phone.
  std::optional<std::string> phone_of(std::string_view token) const;

  // The paired phones in the order they were paired.
  std::vector<PairedPhone> phones() const;

  // Removes one phone by name (trimmed as pair trims names), or every phone
  // (kAllPhones); the file is rewritten atomically. not_found when no phone
  // has that name; the store's own problem when it cannot be read.
  Status forget(std::string_view name_or_all);

  // Why the store could not be read when it was last looked at (a folder or
  // file others may write, a link, a file too long), ok when it was read or
  // is missing.
  Status store_status() const;

  // Check code shown on both screens: 4 digits, the first four bytes of
  // sha256(public_key_sha256 + code) read big-endian, modulo 10000, zero
  // padded. The two screens agree only when both worked from this MERU's
  // key (`public_key_sha256`: the 32 raw bytes of TlsIdentity) and the same
  // code.
  static std::string check_code(std::string_view public_key_sha256, std::string_view code);

 private:
  struct Phone {
    std::string token_hash;  // sha256 of the token, lower-case hex
    std::string paired_at;   // as PairedPhone
    std::string name;
  };
  // A recent code that is no longer valid, and why.
  struct SpentCode {
    std::string code;
    PairOutcome::Kind fate;  // expired_code or reused_code
  };

  // All of these expect mutex_ held.
  void retire_expired_code(std::chrono::steady_clock::time_point now);
  void spend_code(PairOutcome::Kind fate);
  PairingCode make_code(std::chrono::steady_clock::time_point now) const;
  // Looks at the file and takes it in when its bytes changed.
  void read_store_if_changed() const;
  Status write_store();
  std::string unique_name(std::string name) const;

  mutable std::mutex mutex_;
  const std::filesystem::path store_;
  const Clock now_;
  const PairingRules rules_;
  std::optional<PairingCode> code_;                           // the standing code
  std::vector<SpentCode> spent_;                              // the last few, oldest first
  std::vector<std::chrono::steady_clock::time_point> wrong_;  // wrong codes within the window
  std::chrono::steady_clock::time_point locked_until_{};
  // The store as last read or written.
  mutable std::vector<Phone> phones_;
  mutable std::optional<std::string> seen_;  // the file's bytes; none: missing or unreadable
  mutable Status store_status_;
};

// The phone remote's folder in the user's MERU folder (base/user_folder.h):
// phone/, which holds the store and the server's certificate and key. None
// when the environment names no user folder.
std::optional<std::filesystem::path> phone_folder();

// The store's file name in that folder.
inline constexpr char kPhonesFile[] = "phones.txt";
