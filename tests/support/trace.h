#pragma once
// The command trace of the table tests: one ordered record of what a
// command did, as "log LINE" for each console line and the recording fake's
// calls ("open TEST.PPTX", "chime", "say temp.mp3 LED") in between.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/state.h"
#include "desktop/fake/fake_desktop.h"

// One ordered record of what a command did: "log LINE" for each console
// line, "chime" for each chime started, and the fake's calls in between.
// Console lines are caught by pointing standard output at a file and reading
// what arrived before each call or chime.
class Trace {
 public:
  std::vector<std::string> events;

  void start(FakeDesktop& fake, AppState& st) {
    fake_ = &fake;
    std::fflush(stdout);
    saved_ = dup(1);
    file_ = std::tmpfile();
    dup2(fileno(file_), 1);
    read_ = 0;
    tap(st.desk.open_target);
    tap(st.desk.press_key);
    tap(st.desk.press_hotkey);
    tap(st.desk.clipboard_set);
    tap(st.desk.clipboard_get);
    tap(st.desk.play_tone);
    tap(st.desk.pause);
    tap(st.desk.drive_space);
    tap(st.desk.suspend);
    tap(st.speak);
    tap(st.play_chime);
  }

  void stop() {
    sync();
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::fclose(file_);
  }

 private:
  template <class R, class... A>
  void tap(std::function<R(A...)>& fn) {
    auto inner = fn;
    fn = [this, inner](A... a) -> R {
      sync();
      const std::size_t before = fake_->calls.size();
      if constexpr (std::is_void_v<R>) {
        inner(a...);
        take(before);
      } else {
        R r = inner(a...);
        take(before);
        return r;
      }
    };
  }

  void take(std::size_t from) {
    for (std::size_t i = from; i < fake_->calls.size(); ++i) events.push_back(fake_->calls[i]);
  }

  void sync() {
    std::fflush(stdout);
    char buf[4096];
    ssize_t n;
    while ((n = pread(fileno(file_), buf, sizeof buf, read_)) > 0) {
      read_ += n;
      partial_.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      events.push_back("log " + partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
  }

  FakeDesktop* fake_ = nullptr;
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  off_t read_ = 0;
  std::string partial_;
};

// `s` as a regular expression that matches exactly it.
inline std::string q(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

// Checks `got` against `want`, one regular expression an event, in order.
inline void expect_trace(const std::string& name, const std::vector<std::string>& got,
                         const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size()) << name << ": " << testing::PrintToString(got);
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(std::regex_match(got[i], std::regex(want[i])))
        << name << ": event " << i << " is \"" << got[i] << "\", wanted /" << want[i] << "/";
}
