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

// Makes a code when none stands, and logs the address that carries it.
void announce_code(PhoneRemote& phone) {
  try {
    auto [code, made_new] = phone.pairing().code();
    if (made_new) log_line("📱 手機配對：" + phone.pairing_address(code.code));
  } catch (const std::exception&) {
    log_line("⚠️ 手機遙控：系統沒有亂數可用，無法產生配對碼");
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
  announce_code(*phone);
}

int phone_tick(AppState& st) {
  const std::shared_ptr<PhoneRemote> phone = st.phone;
  if (!phone) return -1;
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
  announce_code(*phone);
  const std::optional<PairingCode> code = phone->pairing().standing_code();
  return code ? until_expiry(*code) : -1;
}

void phone_stop(AppState& st) { st.phone.reset(); }
