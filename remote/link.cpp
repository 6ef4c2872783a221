#include "remote/link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/console_text.h"
#include "base/log.h"
#include "base/small_file.h"
#include "base/utf8.h"
#include "core/activity.h"
#include "core/state.h"
#include "remote/link_retry.h"
#include "remote/link_watch.h"

ComLine com_first_line(std::string_view bytes) {
  ComLine r;
  if (std::string err = utf8_error(bytes); !err.empty()) {
    r.error = std::move(err);
    return r;
  }
  r.ok = true;
  r.line = std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
  return r;
}

namespace {

// What a failed open or read of com.txt is logged as.
std::string com_errno_text(int err) {
  if (err == ENOENT) return "com.TXT not found";
  if (err == EACCES || err == EPERM) return "no access";
  return std::string("com error：") + std::strerror(err);
}

// Reads the port's name into st.port_name; what went wrong, or empty.
std::string take_port_name(AppState& st) {
  // Only a regular file is read: a FIFO in its place would block start-up
  // and a device (a link to /dev/zero) would never end. Only the first line
  // counts, and a port name is short: what lies past the first
  // kComReadLimit bytes is never read.
  SmallFile file = read_file_start("com.txt", kComReadLimit + 1);
  if (file.missing) return com_errno_text(ENOENT);
  if (!file.status) {
    if (file.error != 0) return com_errno_text(file.error);
    return "com error：com.txt is not a regular file";
  }
  std::string& bytes = file.bytes;
  if (bytes.size() > kComReadLimit) {
    // Whole lines only, so a character cut by the limit is not taken for
    // invalid UTF-8.
    const std::size_t end = bytes.find_last_of("\r\n", kComReadLimit - 1);
    if (end == std::string::npos)
      return "com error：the first line of com.txt is longer than " +
             std::to_string(kComReadLimit) + " bytes";
    bytes.resize(end + 1);
  }
  ComLine line = com_first_line(bytes);
  if (!line.ok) return "com error：" + line.error;
  // Shown with its control characters made visible; the port name is
  // taken as it stands.
  log_line(visible_text(line.line));
  st.port_name = line.line;
  return {};
}

}  // namespace

std::string read_com_file(AppState& st) {
  std::string problem = take_port_name(st);
  if (!problem.empty()) log_line(problem);
  return problem;
}

std::optional<SerialPort> open_receiver_port(const std::string& port, std::string* failure) {
  try {
    SerialPort ser;
    Status s = serial_open(port, kBaudRate, ser);
    if (s) {
      log_line("✓ 成功連線到 " + port);
      return ser;
    }
    if (failure) *failure = s.message;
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
  } catch (const std::exception& e) {
    log_line(std::string("✗ 發生未預期錯誤: ") + e.what());
    if (failure) *failure = e.what();
  }
  return std::nullopt;
}

void link_setup(AppState& st) {
  const std::string unnamed = read_com_file(st);
  std::string refused;
  st.ser = open_receiver_port(st.port_name, &refused);
  st.link_up = st.ser.has_value();
  if (st.link_up)
    report_activity(st, {Activity::Kind::ReceiverUp, st.port_name});
  else
    report_activity(
        st, {Activity::Kind::ReceiverDown, (unnamed.empty() ? "" : unnamed + "；") + refused});
}

void send_probe(AppState& st) {
  if (!st.link_up || !st.ser) return;
  log_line("linking...");
  if (Status s = serial_write(*st.ser, "ver"); !s) link_lost(st, s.message);
}

namespace {

// While the link is down the port is tried again in the background; the
// watcher's wake doubles as the retry's, so a port that opened is adopted
// on the very next pass of the idle loop.
void retry_while_down(AppState& st) {
  if (st.link_up || st.link_retry || !st.link_wake) return;
  st.link_retry = link_retry_start(st.port_name, kBaudRate, st.link_wake);
}

void start_watch(AppState& st) {
  Status s = link_watch_start(*st.ser, st.link_wake, st.link_watch);
  // Without the watcher the loop still serves the receiver at every window
  // event; say so, since tokens then wait for the next event.
  if (!s) log_line("⚠️ " + s.message);
}

}  // namespace

void link_lost(AppState& st, const std::string& error) {
  log_line("✗ 遙控接收器斷線，不再讀取 (link lost): " + error);
  link_close(st);
  st.link_up = false;
  report_activity(st, {Activity::Kind::ReceiverDown, "斷線：" + error});
  retry_while_down(st);
}

void link_watch_begin(AppState& st, std::function<void()> wake) {
  st.link_wake = std::move(wake);
  if (!st.link_up || !st.ser) return retry_while_down(st);
  if (!st.link_watch) start_watch(st);
}

void link_relink(AppState& st) {
  if (st.link_up || !st.link_retry) return;
  std::optional<SerialPort> ser = link_retry_take(*st.link_retry);
  if (!ser) return;
  link_retry_stop(*st.link_retry);
  st.link_retry.reset();
  st.ser = std::move(ser);
  st.link_up = true;
  log_line("✓ 成功連線到 " + st.port_name);
  report_activity(st, {Activity::Kind::ReceiverUp, st.port_name});
  start_watch(st);
}

void link_close(AppState& st) {
  if (st.link_retry) link_retry_stop(*st.link_retry);
  st.link_retry.reset();
  if (st.link_watch) link_watch_stop(*st.link_watch);
  st.link_watch.reset();
  if (st.link_up && st.ser) serial_close(*st.ser);
  st.ser.reset();
}
