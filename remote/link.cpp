#include "remote/link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/log.h"
#include "core/activity.h"
#include "core/state.h"
#include "remote/link_watch.h"

namespace {

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", b);
  return buf;
}

// Empty when `bytes` is valid UTF-8, else a reason that names the first bad
// byte and its position. Overlong forms, surrogates and code points past
// U+10FFFF are invalid, as in every strict decoder.
std::string utf8_error(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return "invalid UTF-8: byte " + hex_byte(c) + " at position " + std::to_string(i) +
             " cannot start a character";
    }
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= n)
        return "invalid UTF-8: the text ends inside the character that starts with byte " +
               hex_byte(c) + " at position " + std::to_string(i);
      unsigned char d = s[i + k];
      unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (d < min || d > max)
        return "invalid UTF-8: byte " + hex_byte(d) + " at position " + std::to_string(i + k) +
               " does not continue the character that starts at position " + std::to_string(i);
    }
    i += len;
  }
  return {};
}

}  // namespace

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

std::string read_com_file(AppState& st) {
  std::FILE* f = std::fopen("com.txt", "rb");
  if (!f) {
    int err = errno;
    std::string why = err == ENOENT ? std::string("com.TXT not found")
                      : err == EACCES || err == EPERM
                          ? std::string("no access")
                          : std::string("com error：") + std::strerror(err);
    log_line(why);
    return why;
  }
  std::string bytes;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err != 0) {
    std::string why = err == EACCES || err == EPERM
                          ? std::string("no access")
                          : std::string("com error：") + std::strerror(err);
    log_line(why);
    return why;
  }
  ComLine line = com_first_line(bytes);
  if (!line.ok) {
    log_line("com error：" + line.error);
    return "com error：" + line.error;
  }
  log_line(line.line);
  st.port_name = line.line;
  return {};
}

std::optional<SerialPort> open_receiver_port(const std::string& port, std::string* failure) {
  try {
    SerialPort ser;
    SerialFailure why;
    Status s = serial_open(port, kBaudRate, ser, why);
    if (s) {
      log_line("✓ 成功連線到 " + port);
      return ser;
    }
    if (failure) *failure = s.message;
    if (why == SerialFailure::refused) {
      log_line("請用裝置管理員~~確認 COMX 編號，填入com.TXT");
      log_line("✗ 無法開啟 COMX: " + s.message);
    } else {
      log_line("✗ 發生未預期錯誤: " + s.message);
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

void link_lost(AppState& st, const std::string& error) {
  log_line("✗ 遙控接收器斷線，不再讀取 (link lost): " + error);
  link_close(st);
  st.link_up = false;
  report_activity(st, {Activity::Kind::ReceiverDown, "斷線：" + error});
}

void link_watch_begin(AppState& st, std::function<void()> wake) {
  if (!st.link_up || !st.ser || st.link_watch) return;
  Status s = link_watch_start(*st.ser, std::move(wake), st.link_watch);
  // Without the watcher the loop still serves the receiver at every window
  // event; say so, since tokens then wait for the next event.
  if (!s) log_line("⚠️ " + s.message);
}

void link_close(AppState& st) {
  if (st.link_watch) link_watch_stop(*st.link_watch);
  st.link_watch.reset();
  if (st.link_up && st.ser) serial_close(*st.ser);
  st.ser.reset();
}
