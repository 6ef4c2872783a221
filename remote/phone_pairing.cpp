#include "remote/phone_pairing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/platform.h"
#include "base/replace_file.h"
#include "base/small_file.h"
#include "base/user_folder.h"
#include "base/utf8.h"
#include "net/digest.h"

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

// A store of thousands of phones is far past any real one; a file longer
// than this is none of MERU's.
constexpr std::size_t kStoreLimit = 256 * 1024;
// Tokens are 43 characters; anything much longer is not one and is not
// even hashed.
constexpr std::size_t kTokenLimit = 256;
// How many spent codes are remembered, so that a phone sending one hears
// why it is refused instead of counting as a guess.
constexpr std::size_t kSpentCodes = 8;

constexpr char kStoreHeader[] =
    "# MERU's paired phones, one a line: the SHA-256 of its token (hex), when it was paired,\n"
    "# its name; separated by tabs. `meru --phones forget NAME|all` removes them.\n";

std::string utf8_path(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// Equal texts, in a time that depends on their length only, so that how
// long a refusal takes says nothing about how close a guess came.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Characters that would steer a terminal or reorder the text around them
// where the name is shown (console, window, the store's lines).
bool is_hidden_mark(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x200e || cp == 0x200f ||
         (cp >= 0x2028 && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

bool is_blank(char32_t cp) { return cp == U' ' || cp == 0x3000 || cp == 0xa0; }

// A phone's name as it is stored: valid UTF-8, control and direction marks
// gone (a tab or line break becomes a blank), each run of blanks one space,
// no blank at either end, at most kPhoneNameLimit characters. None when
// nothing is left or the bytes are not UTF-8.
std::optional<std::string> clean_name(std::string_view raw) {
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::u32string out;
  for (char32_t cp : utf8_code_points(raw)) {
    if (cp == U'\t' || cp == U'\n' || cp == U'\r') cp = U' ';
    if (is_hidden_mark(cp)) continue;
    if (is_blank(cp)) {
      if (out.empty() || out.back() == U' ') continue;
      cp = U' ';
    }
    out.push_back(cp);
  }
  if (out.size() > kPhoneNameLimit) out.resize(kPhoneNameLimit);
  while (!out.empty() && out.back() == U' ') out.pop_back();
  if (out.empty()) return std::nullopt;
  return utf8_from_code_points(out);
}

std::string local_time_text() {
  const std::tm t = local_time(std::time(nullptr));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
  return text;
}

bool is_hash_shape(std::string_view h) {
  return h.size() == 64 && std::all_of(h.begin(), h.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

PairOutcome outcome(PairOutcome::Kind kind) {
  PairOutcome o;
  o.kind = kind;
  return o;
}

PairOutcome locked_outcome(std::chrono::steady_clock::duration left) {
  PairOutcome o = outcome(PairOutcome::Kind::locked);
  o.retry_after = std::chrono::ceil<std::chrono::seconds>(left);
  return o;
}

PairOutcome store_failed(std::string problem) {
  PairOutcome o = outcome(PairOutcome::Kind::store_failed);
  o.problem = std::move(problem);
  return o;
}

}  // namespace

PhonePairing::PhonePairing(fs::path store, Clock now, PairingRules rules)
    : store_(std::move(store)), now_(std::move(now)), rules_(rules) {
  std::lock_guard lock(mutex_);
  read_store_if_changed();
}

void PhonePairing::read_store_if_changed() const {
  // Read on every call: the file is a few hundred bytes, and comparing its
  // bytes sees every change, even two within one tick of the file clock.
  const SmallFile file =
      read_small_file(utf8_path(store_), kStoreLimit, {.follow_link = false, .owned = true});
  if (file.missing) {
    phones_.clear();
    seen_.reset();
    store_status_ = Status::Ok();
    return;
  }
  if (!file.status) {
    // Fail closed: a store that may have been tampered with vouches for no
    // phone.
    phones_.clear();
    seen_.reset();
    store_status_ = file.status;
    return;
  }
  store_status_ = Status::Ok();
  if (seen_ == file.bytes) return;
  seen_ = file.bytes;
  phones_.clear();
  std::string_view rest = file.bytes;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t t1 = line.find('\t');
    const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) continue;
    Phone p{std::string(line.substr(0, t1)), std::string(line.substr(t1 + 1, t2 - t1 - 1)),
            std::string(line.substr(t2 + 1))};
    // A line MERU would not have written (edited by hand) pairs nothing.
    if (!is_hash_shape(p.token_hash) || clean_name(p.name) != p.name) continue;
    phones_.push_back(std::move(p));
  }
}

Status PhonePairing::write_store() {
  const fs::path folder = store_.parent_path();
  if (!folder.empty()) {
    if (Status s = make_owner_only_folders(folder); !s) return s;
    if (const std::string why = folder_foreign_reason(utf8_path(folder)); !why.empty())
      return Status::Error(Status::Kind::refused, utf8_path(store_) + ": " + why);
  }
  std::string text = kStoreHeader;
  for (const Phone& p : phones_) text += p.token_hash + '\t' + p.paired_at + '\t' + p.name + '\n';
  if (Status s = write_replacing(utf8_path(store_), text, NewFileAccess::owner_only); !s) return s;
  seen_ = std::move(text);
  return Status::Ok();
}

void PhonePairing::retire_expired_code(steady_clock::time_point now) {
  if (code_ && now >= code_->expires) spend_code(PairOutcome::Kind::expired_code);
}

void PhonePairing::spend_code(PairOutcome::Kind fate) {
  if (!code_) return;
  spent_.push_back({code_->code, fate});
  if (spent_.size() > kSpentCodes) spent_.erase(spent_.begin());
  code_.reset();
}

PairingCode PhonePairing::make_code(steady_clock::time_point now) const {
  // 10^6 divides 4'294'000'000; values at or above it are drawn again, so
  // every code is equally likely. A code still remembered as spent is drawn
  // again too: a phone sending it must hear which one it sent.
  constexpr std::uint32_t kFair = 4'294'000'000u;
  std::string code;
  for (;;) {
    const std::string r = random_bytes(4);
    std::uint32_t v = 0;
    for (char c : r) v = v << 8 | static_cast<unsigned char>(c);
    if (v >= kFair) continue;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(v % 1'000'000u));
    code = digits;
    if (std::none_of(spent_.begin(), spent_.end(),
                     [&](const SpentCode& s) { return s.code == code; }))
      break;
  }
  // Made during a lock, it is valid for its whole time once the lock ends.
  return {code, std::max(now, locked_until_) + rules_.code_life};
}

std::pair<PairingCode, bool> PhonePairing::code() {
  std::lock_guard lock(mutex_);
  const steady_clock::time_point now = now_();
  retire_expired_code(now);
  if (code_) return {*code_, false};
  code_ = make_code(now);
  return {*code_, true};
}

std::optional<PairingCode> PhonePairing::standing_code() const {
  std::lock_guard lock(mutex_);
  if (code_ && now_() >= code_->expires) return std::nullopt;
  return code_;
}

std::chrono::seconds PhonePairing::locked_for() const {
  std::lock_guard lock(mutex_);
  const steady_clock::time_point now = now_();
  if (now >= locked_until_) return std::chrono::seconds(0);
  return std::chrono::ceil<std::chrono::seconds>(locked_until_ - now);
}

std::string PhonePairing::unique_name(std::string name) const {
  auto taken = [&](const std::string& n) {
    return n == kAllPhones ||
           std::any_of(phones_.begin(), phones_.end(), [&](const Phone& p) { return p.name == n; });
  };
  if (!taken(name)) return name;
  for (int i = 2;; ++i)
    if (std::string numbered = name + ' ' + std::to_string(i); !taken(numbered)) return numbered;
}

PairOutcome PhonePairing::pair(std::string_view code, std::string_view name) {
  using Kind = PairOutcome::Kind;
  std::lock_guard lock(mutex_);
  const steady_clock::time_point now = now_();
  retire_expired_code(now);
  if (now < locked_until_) return locked_outcome(locked_until_ - now);
  const std::optional<std::string> cleaned = clean_name(name);
  if (!cleaned) return outcome(Kind::bad_name);

  if (code_ && same_text(code, code_->code)) {
    // Another process may have forgotten phones meanwhile: add to the
    // store as it stands now, not as it stood when last read.
    read_store_if_changed();
    if (!store_status_) return store_failed(store_status_.message);
    const std::string token = base64url(random_bytes(32));
    Phone phone{hex(sha256(token)), local_time_text(), unique_name(*cleaned)};
    phones_.push_back(phone);
    if (Status s = write_store(); !s) {
      phones_.pop_back();
      return store_failed(s.message);
    }
    spend_code(Kind::reused_code);
    PairOutcome paired = outcome(Kind::paired);
    paired.token = token;
    paired.name = phone.name;
    return paired;
  }
  for (const SpentCode& s : spent_)
    if (same_text(code, s.code)) return outcome(s.fate);

  std::erase_if(wrong_, [&](steady_clock::time_point t) { return now - t >= rules_.burst_window; });
  wrong_.push_back(now);
  if (static_cast<int>(wrong_.size()) < rules_.burst) return outcome(Kind::wrong_code);
  // A burst: someone is guessing. The code they guessed at goes, and the
  // one after it is only made for the lock's end.
  wrong_.clear();
  locked_until_ = now + rules_.lock_time;
  spend_code(Kind::expired_code);
  return locked_outcome(rules_.lock_time);
}

std::optional<std::string> PhonePairing::phone_of(std::string_view token) const {
  if (token.empty() || token.size() > kTokenLimit) return std::nullopt;
  const std::string hash = hex(sha256(token));
  std::lock_guard lock(mutex_);
  read_store_if_changed();
  const Phone* found = nullptr;
  // Every stored hash is compared, the match or not.
  for (const Phone& p : phones_)
    if (same_text(hash, p.token_hash) && !found) found = &p;
  if (!found) return std::nullopt;
  return found->name;
}

std::vector<PairedPhone> PhonePairing::phones() const {
  std::lock_guard lock(mutex_);
  read_store_if_changed();
  std::vector<PairedPhone> out;
  for (const Phone& p : phones_) out.push_back({p.name, p.paired_at});
  return out;
}

Status PhonePairing::forget(std::string_view name_or_all) {
  std::lock_guard lock(mutex_);
  read_store_if_changed();
  if (!store_status_) return store_status_;
  const std::vector<Phone> before = phones_;
  if (name_or_all == kAllPhones) {
    phones_.clear();
  } else {
    const std::optional<std::string> name = clean_name(name_or_all);
    const auto it = std::find_if(phones_.begin(), phones_.end(),
                                 [&](const Phone& p) { return name && p.name == *name; });
    if (it == phones_.end())
      return Status::Error(Status::Kind::not_found,
                           "no phone named \"" + std::string(name_or_all) + "\"");
    phones_.erase(it);
  }
  if (phones_.size() == before.size()) return Status::Ok();  // nothing to forget
  if (Status s = write_store(); !s) {
    phones_ = before;
    return s;
  }
  return Status::Ok();
}

Status PhonePairing::store_status() const {
  std::lock_guard lock(mutex_);
  return store_status_;
}

std::string PhonePairing::check_code(std::string_view public_key_sha256, std::string_view code) {
  std::string input(public_key_sha256);
  input += code;
  const std::string h = sha256(input);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(h[i]);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(v % 10'000u));
  return digits;
}

std::optional<fs::path> phone_folder() {
  const std::optional<fs::path> home = user_home_folder();
  if (!home) return std::nullopt;
  return *home / "phone";
}
