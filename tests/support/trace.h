#pragma once
// The command trace of the table tests: one ordered record of what a
// command did, as "log LINE" for each console line and the recording fake's
// calls ("open TEST.PPTX", "chime", "say temp.mp3 LED") in between.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "base/log.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"

// One ordered record of what a command did: "log LINE" for each console
// line, "chime" for each chime started, and the fake's calls in between.
// Console lines are caught by a log sink of the trace's own and taken in
// before each call or chime, so a line logged during a call follows it.
class Trace {
 public:
  std::vector<std::string> events;

  void start(FakeDesktop& fake, AppState& st) {
    fake_ = &fake;
    previous_ = set_log_sink([this](std::string_view text) {
      std::lock_guard<std::mutex> lock(mu_);
      logged_.append(text);
    });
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
    set_log_sink(std::move(previous_));
    sync();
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
    std::string text;
    {
      std::lock_guard<std::mutex> lock(mu_);
      text.swap(logged_);
    }
    // Every message ends in its line feed.
    for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1))
      events.push_back("log " + text.substr(0, nl));
  }

  FakeDesktop* fake_ = nullptr;
  LogSink previous_;
  std::mutex mu_;
  std::string logged_;  // messages not yet taken into `events`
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
