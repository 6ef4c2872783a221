#include "app/phone_start.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/chinese_text.h"
#include "base/log.h"
#include "commands/phone_presses.h"
#include "core/state.h"
#include "net/local_addresses.h"
#include "remote/phone_server.h"

namespace {

// Test hook: MERU_PHONE_CODE_LIFE_S=N makes a pairing code valid N seconds
// (1 to 120) instead of two minutes, so a test sees one expire.
PairingRules pairing_rules() {
  PairingRules rules;
  if (const char* life = std::getenv("MERU_PHONE_CODE_LIFE_S")) {
    const int s = std::atoi(life);
    if (s >= 1 && s <= 120) rules.code_life = std::chrono::seconds(s);
  }
  return rules;
}

// The window's phone strip: the address that carries `code`, its check
// code and how long it stands.
void show_code(const AppState& st, const PhoneRemote& phone, const PairingCode& code) {
  Activity a{Activity::Kind::PhoneCode, phone.pairing_address(code.code)};
  a.source = PhonePairing::check_code(phone.identity().public_key_sha256, code.code);
  a.seconds_left =
      std::chrono::duration<double>(code.expires - std::chrono::steady_clock::now()).count();
  report_activity(st, a);
}

// Makes a code when none stands, and logs and shows the address that
// carries it; `always`: shows a standing one again too.
void announce_code(const AppState& st, PhoneRemote& phone, bool always = false) {
  try {
    auto [code, made_new] = phone.pairing().code();
    if (made_new) log_line("📱 手機配對：" + phone.pairing_address(code.code));
    if (made_new || always) show_code(st, phone, code);
  } catch (const std::exception&) {
    log_line("⚠️ 手機遙控：系統沒有亂數可用，無法產生配對碼");
  }
}

// What the server's threads did with pairing requests, for the window.
void show_pairing_news(const AppState& st, PhoneRemote& phone) {
  while (std::optional<PairingNews> news = phone.next_pairing_news()) {
    if (!news->paired.empty()) {
      report_activity(st, {Activity::Kind::PhonePaired, news->paired});
    } else {
      Activity a{Activity::Kind::PhoneLocked};
      a.seconds_left = static_cast<double>(news->locked_for.count());
      report_activity(st, a);
    }
  }
}

}  // namespace

void phone_start(AppState& st) {
  const Settings& s = st.settings;
  if (!s.phone_enabled) return;
  const std::optional<std::filesystem::path> folder = phone_folder();
  if (!folder) {
    log_line(
        "⚠️ 手機遙控沒有啟動：找不到使用者資料夾（HOME 沒有設定）");
    return;
  }
  PhoneRemoteSetup setup;
  setup.addresses = s.phone_listen.empty() ? private_addresses() : s.phone_listen;
  if (setup.addresses.empty()) {
    log_line(
        std::string("⚠️ 手機遙控沒有啟動：這台電腦沒有區域網路位址；") +
        "可在 meru.toml 的 [phone] listen 指定");
    return;
  }
  setup.port = static_cast<int>(s.phone_port);
  setup.folder = *folder;
  setup.rules = pairing_rules();
  setup.wake = st.wake_loop;
  std::shared_ptr<PhoneRemote> phone;
  std::string identity_note;
  if (Status started = PhoneRemote::start(setup, phone, identity_note); !started) {
    log_line("⚠️ 手機遙控沒有啟動：" + chinese_problem(started.message) +
             "；MERU 照常執行");
    report_activity(st, {Activity::Kind::PhoneDown, started.message});
    return;
  }
  if (!identity_note.empty())
    log_line("⚠️ 手機遙控的憑證不能用（" + chinese_problem(identity_note) +
             "），已換一張新的：手機要重新信任它");
  st.phone = phone;
  phone_follow_commands(st);
  // Every report reaches the pages as well; the main thread only queues.
  ActivityFn before = std::move(st.on_activity);
  st.on_activity = [before = std::move(before), phone](const Activity& e) {
    if (before) before(e);
    phone->report(e);
  };
  announce_code(st, *phone);
}

void phone_pairing_request(AppState& st) {
  if (const std::shared_ptr<PhoneRemote> phone = st.phone) announce_code(st, *phone, true);
}

int phone_tick(AppState& st) {
  const std::shared_ptr<PhoneRemote> phone = st.phone;
  if (!phone) return -1;
  show_pairing_news(st, *phone);
  const auto until_expiry = [](const PairingCode& code) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        code.expires - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  };
  // A standing code: nothing to do before it runs out.
  if (const std::optional<PairingCode> code = phone->pairing().standing_code())
    return until_expiry(*code);
  // Once a phone is paired, a new code only on request.
  if (!phone->pairing().phones().empty()) return -1;
  announce_code(st, *phone);
  const std::optional<PairingCode> code = phone->pairing().standing_code();
  return code ? until_expiry(*code) : -1;
}

void phone_stop(AppState& st) { st.phone.reset(); }
