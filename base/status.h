#pragma once
// The outcome of an operation that can fail: ok, or a kind and a message
// that says what failed and on what (the path, URL or port name). Backends
// turn errno and GetLastError into this through os_error (base/os_error.h);
// callers decide whether and how to log it, and branch on the kind, never on
// the message's words.
//
// [[nodiscard]]: a failure nobody looks at is a failure nobody hears of. A
// caller that has nothing to do with one says so with `(void)` and a comment.
#include <string>
#include <utility>

struct [[nodiscard]] Status {
  enum class Kind : unsigned char {
    ok,
    // The world outside failed or refused: a system call, a device, a peer,
    // a service. The kind of every error that names no other.
    outside_failure,
    not_found,    // what was named does not exist (a file, a port, a count in a page)
    unsupported,  // this platform or backend cannot do it at all
    stopped,      // a stop request ended it before its end
    bad_input,    // the request itself is wrong: a speed the platform lacks, a NUL in a name
    // Left alone on purpose, as unsafe to use: the program's own terminal
    // named as the receiver's port.
    refused,
  };

  Kind kind = Kind::ok;
  std::string message;  // empty when ok

  static Status Ok() { return {}; }
  static Status Error(std::string msg) { return Error(Kind::outside_failure, std::move(msg)); }
  static Status Error(Kind kind, std::string msg) {
    // An error without a kind would read as success.
    return {kind == Kind::ok ? Kind::outside_failure : kind, std::move(msg)};
  }
  static Status Unsupported(std::string msg) { return Error(Kind::unsupported, std::move(msg)); }
  static Status Stopped(std::string msg) { return Error(Kind::stopped, std::move(msg)); }

  bool ok() const { return kind == Kind::ok; }
  explicit operator bool() const { return ok(); }
};
