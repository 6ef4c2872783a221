#include "commands/link.h"

#include <exception>
#include <memory>

#include "base/log.h"
#include "core/activity.h"
#include "core/state.h"
#include "remote/com_file.h"
#include "remote/receiver.h"

namespace {

// Why the port did not open, as the user reads it at start-up.
void log_open_failure(const Status& s) {
  if (s.kind == Status::Kind::refused) {
    // No device to look up: the name is right, the device is the wrong kind.
    log_line("✗ 無法開啟 COMX: " + s.message);
  } else if (s.kind == Status::Kind::bad_input) {
    log_line("✗ 發生未預期錯誤: " + s.message);
  } else {
    log_line("請用裝置管理員~~確認 COMX 編號，填入com.TXT");
    log_line("✗ 無法開啟 COMX: " + s.message);
    if (const std::string hint = serial_port_hint(); !hint.empty()) log_line(hint);
  }
}

// Opens the port; logs the outcome. Empty when it opened, else why not.
std::string open_port(Receiver& receiver) {
  try {
    const Status s = receiver.open();
    if (s) {
      log_line("✓ 成功連線到 " + receiver.port());
      return {};
    }
    log_open_failure(s);
    return s.message;
  } catch (const std::exception& e) {
    log_line(std::string("✗ 發生未預期錯誤: ") + e.what());
    return e.what();
  }
}

}  // namespace

void link_setup(AppState& st) {
  const ComFile file = read_com_file();
  // The log shows its control characters made visible; the port name is
  // taken as it stands.
  log_line(file.problem.empty() ? file.port : file.problem);
  st.receiver = std::make_shared<Receiver>(file.port);
  const std::string refused = open_port(*st.receiver);
  if (st.receiver->up())
    report_activity(st, {Activity::Kind::ReceiverUp, file.port});
  else
    report_activity(st, {Activity::Kind::ReceiverDown,
                         (file.problem.empty() ? "" : file.problem + "；") + refused});
}

bool link_up(const AppState& st) { return st.receiver && st.receiver->up(); }

void send_probe(AppState& st) {
  if (!link_up(st)) return;
  log_line("linking...");
  show_link_event(st, st.receiver->probe());
}

void link_watch_begin(AppState& st, std::function<void()> wake) {
  if (!st.receiver) return;
  // Without the watcher the loop still serves the receiver at every window
  // event; say so, since tokens then wait for the next event.
  if (Status s = st.receiver->watch(std::move(wake)); !s) log_line("⚠️ " + s.message);
}

void show_link_event(AppState& st, const ReceiverEvent& e) {
  switch (e.kind) {
    case ReceiverEvent::Kind::up:
      log_line("✓ 成功連線到 " + e.text);
      report_activity(st, {Activity::Kind::ReceiverUp, e.text});
      if (!e.unwatched.empty()) log_line("⚠️ " + e.unwatched);
      return;
    case ReceiverEvent::Kind::down:
      log_line("✗ 遙控接收器斷線，不再讀取 (link lost): " + e.text);
      report_activity(st, {Activity::Kind::ReceiverDown, "斷線：" + e.text});
      return;
    case ReceiverEvent::Kind::none:
    case ReceiverEvent::Kind::chunk:
      return;
  }
}

void link_close(AppState& st) { st.receiver.reset(); }
