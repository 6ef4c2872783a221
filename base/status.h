#pragma once
// The outcome of an operation that can fail: ok, or a message that says what
// failed and on what (the path, URL or port name). Backends turn errno and
// GetLastError into this; callers decide whether and how to log it.
#include <string>
#include <utility>

struct Status {
  bool ok = true;
  std::string message;  // empty when ok

  static Status Ok() { return {}; }
  static Status Error(std::string msg) { return {false, std::move(msg)}; }
  explicit operator bool() const { return ok; }
};
