// The voice input, the one owner of the microphone, over a fake device and
// a fake recogniser: how it stops and hands the device from hands-free
// listening to a capture and back, as one table of cases; and the one
// verdict on noise, through a capture and through hands-free listening
// alike, as the commands see it.
#include "speech/voice_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch.h"
#include "commands/listening.h"
#include "commands/tables.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "support/receiver.h"
#include "support/room_audio.h"
#include "support/trace.h"
#include "support/voice_fakes.h"

namespace {

// Longer than anything here takes on a busy machine; a wait that reaches it
// fails the case.
constexpr auto kPatience = std::chrono::seconds(30);

Pcm16 silence(double seconds) { return Pcm16(static_cast<std::size_t>(seconds * kPcmRate), 0); }

Pcm16 joined(std::initializer_list<Pcm16> parts) {
  Pcm16 out;
  for (const Pcm16& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Pcm16 scaled(Pcm16 a, double by) {
  for (std::int16_t& s : a) s = static_cast<std::int16_t>(s * by);
  return a;
}

int peak(const Pcm16& a) {
  int p = 0;
  for (std::int16_t s : a) p = std::max(p, std::abs(static_cast<int>(s)));
  return p;
}

// A recording device: what it recorded waits in its queue until read. With
// nothing queued a read hands over silence after 5 ms, so hands-free
// listening reads on, at twelve times real time, without spinning. A test
// can hold the reads.
class FakeDevice {
 public:
  Microphone microphone() {
    Microphone m;
    m.open = [this] {
      note("open");
      return Status::Ok();
    };
    m.read = [this](Pcm16& chunk, std::size_t count) { return read(chunk, count); };
    m.discard = [this] {
      std::lock_guard<std::mutex> lock(mu_);
      queued_.clear();
      events_.push_back("discard");
      cv_.notify_all();
    };
    m.close = [this] { note("close"); };
    return m;
  }
  // The device hears `audio` now.
  void record(const Pcm16& audio) {
    std::lock_guard<std::mutex> lock(mu_);
    queued_.insert(queued_.end(), audio.begin(), audio.end());
    cv_.notify_all();
  }
  void hold(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = on;
    cv_.notify_all();
  }
  // Waits until `n` reads have begun in all.
  bool wait_reads(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return reads_ >= n; });
  }
  std::size_t reads() {
    std::lock_guard<std::mutex> lock(mu_);
    return reads_;
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  // Waits until `n` things were done with the device in all (or patience).
  void wait_events(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, kPatience, [&] { return events_.size() >= n; });
  }

 private:
  void note(const char* what) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(what);
    cv_.notify_all();
  }
  Status read(Pcm16& chunk, std::size_t count) {
    std::unique_lock<std::mutex> lock(mu_);
    ++reads_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !held_; });
    cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return queued_.size() >= count; });
    chunk.assign(count, 0);
    const std::size_t n = std::min(count, queued_.size());
    std::copy_n(queued_.begin(), n, chunk.begin());
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(n));
    return Status::Ok();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  Pcm16 queued_;
  bool held_ = false;
  std::size_t reads_ = 0;
  std::vector<std::string> events_;
};

// A recogniser that answers each recording with `answer` of it, and can
// hold its first recognition until the test lets it go, or every one until
// its stop (looked at every few milliseconds, as the real ones look).
class FakeRecogniser {
 public:
  std::function<std::string(const Pcm16&)> answer = [](const Pcm16&) { return "幾點"; };
  bool hold_first = false;
  bool hold_until_stopped = false;

  RecognizeFn recognize() {
    return [this](const Pcm16& audio, const std::stop_token& stop) {
      std::unique_lock<std::mutex> lock(mu_);
      const bool first = calls_++ == 0;
      cv_.notify_all();
      if (first && hold_first) cv_.wait(lock, [&] { return released_; });
      if (hold_until_stopped) {
        while (!stop.stop_requested()) cv_.wait_for(lock, std::chrono::milliseconds(5));
        ++stopped_;
        cv_.notify_all();
        return Recognition{Recognition::Failed, "stopped"};
      }
      return Recognition{Recognition::Text, answer(audio)};
    };
  }
  // Whether the recognitions after those begun so far hold until stopped.
  void hold_later(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    hold_until_stopped = on;
  }
  bool wait_stopped(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return stopped_ >= n; });
  }
  bool wait_calls(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return calls_ >= n; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  std::size_t calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t calls_ = 0;
  std::size_t stopped_ = 0;
  bool released_ = false;
};

// A voice input over the fakes, its wakes counted.
struct Rig {
  FakeDevice device;
  FakeRecogniser recogniser;
  std::shared_ptr<VoiceInput> voice;
  std::mutex mu;
  std::condition_variable woken;
  std::vector<HandsFreeEvent> events;  // what hands-free listening gave so far

  void start() {
    VoiceInputSeams seams;
    seams.mic = device.microphone();
    seams.recognize = recogniser.recognize();
    seams.wake = [this] {
      std::lock_guard<std::mutex> lock(mu);
      woken.notify_all();
    };
    voice = voice_input_start(std::move(seams), HandsFreeOptions{});
  }
  void listen_hands_free() {
    ASSERT_TRUE(
        hands_free_start(*voice, hands_free_begin(ListenMode::Always, hands_free_now(*voice), 30))
            .ok());
  }
  // Waits until hands-free listening has given a result.
  bool wait_result() {
    std::unique_lock<std::mutex> lock(mu);
    return woken.wait_for(lock, kPatience, [&] {
      for (HandsFreeEvent& e : hands_free_take(*voice)) events.push_back(std::move(e));
      return std::any_of(events.begin(), events.end(),
                         [](const HandsFreeEvent& e) { return e.kind == HandsFreeEvent::Result; });
    });
  }
  std::vector<std::string> results() {
    for (HandsFreeEvent& e : hands_free_take(*voice)) events.push_back(std::move(e));
    std::vector<std::string> out;
    for (const HandsFreeEvent& e : events)
      if (e.kind == HandsFreeEvent::Result) out.push_back(e.heard.text);
    return out;
  }
};

// A capture on a thread of its own (the main thread's part in the program);
// `listening` runs there as listening begins, `recognising` as its
// recording goes to the recogniser.
// `stop_asked` is its caller's stop (a closed window, Escape).
std::future<Heard> ask_capture(VoiceInput& v, std::function<void()> listening = {},
                               std::function<void()> recognising = {},
                               Cutter cutter = Cutter::Energy,
                               std::function<bool()> stop_asked = {}) {
  return std::async(std::launch::async, [&v, listening, recognising, cutter, stop_asked] {
    CaptureRequest r;
    r.cutter = cutter;
    r.bounds = {0, 0, 0.8};  // the free listen's
    ListenProgress p;
    p.listening = listening;
    p.recognising = recognising;
    p.stop_asked = stop_asked;
    return voice_input_capture(v, r, p);
  });
}

// A flag another thread raises: the caller's stop of ask_capture.
struct Flag {
  std::atomic<bool> up = false;
  std::function<bool()> asked() {
    return [this] { return up.load(); };
  }
};

Heard answer_of(std::future<Heard>& f) {
  if (f.wait_for(kPatience) != std::future_status::ready)
    return {Heard::Kind::MicFailed, "(the capture did not end)"};
  return f.get();
}

struct LifeCase {
  const char* name;
  std::function<void(Rig&)> run;  // starts with the voice input running, nothing listening
};

const Pcm16& phrase() {
  static const Pcm16 p = spoken("幾點");
  return p;
}

const std::vector<LifeCase>& life_cases() {
  static const std::vector<LifeCase> all = {
      {"released without a stop while hands-free reads: the device closes",
       [](Rig& r) {
         r.listen_hands_free();
         ASSERT_TRUE(r.device.wait_reads(3));
         r.voice.reset();
         EXPECT_EQ(r.device.events(), (std::vector<std::string>{"open", "close"}));
       }},
      {"stopped while a capture holds the device: the capture ends Stopped and reads end",
       [](Rig& r) {
         std::future<Heard> f = ask_capture(*r.voice);
         ASSERT_TRUE(r.device.wait_reads(3));
         voice_input_stop(*r.voice);
         EXPECT_EQ(answer_of(f).kind, Heard::Kind::Stopped);
         const std::size_t reads = r.device.reads();
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         EXPECT_EQ(r.device.reads(), reads);
         EXPECT_EQ(r.device.events(), (std::vector<std::string>{"open", "close"}));
         // A capture asked of a stopped voice input does not wait.
         std::future<Heard> late = ask_capture(*r.voice);
         EXPECT_EQ(answer_of(late).kind, Heard::Kind::Stopped);
       }},
      {"a capture asked while a hands-free read takes a second starts when it returns",
       [](Rig& r) {
         r.listen_hands_free();
         ASSERT_TRUE(r.device.wait_reads(3));
         r.device.hold(true);
         const std::size_t reads = r.device.reads();
         ASSERT_TRUE(r.device.wait_reads(reads + 1));  // hands-free is inside a read
         std::future<Heard> f = ask_capture(*r.voice, [&] {
           r.device.record(joined({phrase(), silence(1)}));
         });
         std::this_thread::sleep_for(std::chrono::seconds(1));
         r.device.hold(false);
         const Heard h = answer_of(f);
         EXPECT_EQ(h.kind, Heard::Kind::Text) << h.text;
         EXPECT_EQ(h.text, "幾點");
         EXPECT_EQ(r.recogniser.calls(), 1u);
         // The capture used the open device; hands-free listens on, without
         // what was queued meanwhile (dropped once the owner is back, which
         // may be just after the capture's answer).
         r.device.wait_events(2);
         EXPECT_EQ(r.device.events(), (std::vector<std::string>{"open", "discard"}));
         EXPECT_TRUE(hands_free_listens(hands_free_state(*r.voice)));
       }},
      {"a capture asked while hands-free recognises listens at once; that answer is dropped",
       [](Rig& r) {
         r.recogniser.hold_first = true;
         auto call = std::make_shared<int>(0);
         r.recogniser.answer = [call](const Pcm16&) { return ++*call == 1 ? "電腦醒來" : "大聲"; };
         r.listen_hands_free();
         r.device.record(joined({silence(0.5), phrase(), silence(1)}));
         ASSERT_TRUE(r.recogniser.wait_calls(1));  // hands-free's recognition is in flight
         std::mutex mu;
         std::condition_variable cv;
         bool recognising = false;
         std::future<Heard> f = ask_capture(
             *r.voice,
             [&] {
               r.device.record(joined({phrase(), silence(1)}));
             },
             [&] {
               std::lock_guard<std::mutex> lock(mu);
               recognising = true;
               cv.notify_all();
             });
         {
           // The capture has listened and cut its phrase while the
           // recogniser is still busy with hands-free's.
           std::unique_lock<std::mutex> lock(mu);
           EXPECT_TRUE(cv.wait_for(lock, kPatience, [&] { return recognising; }));
         }
         EXPECT_EQ(r.recogniser.calls(), 1u);
         r.recogniser.release();
         const Heard h = answer_of(f);
         EXPECT_EQ(h.kind, Heard::Kind::Text);
         EXPECT_EQ(h.text, "大聲");
         EXPECT_EQ(r.recogniser.calls(), 2u);
         EXPECT_TRUE(r.results().empty()) << "hands-free's answer ran after the capture";
       }},
      {"listening off stops hands-free's recognition in flight",
       [](Rig& r) {
         r.recogniser.hold_until_stopped = true;
         r.listen_hands_free();
         r.device.record(joined({silence(0.5), phrase(), silence(1)}));
         ASSERT_TRUE(r.recogniser.wait_calls(1));
         hands_free_input(*r.voice, HandsFreeInput::VerbOff);
         EXPECT_TRUE(r.recogniser.wait_stopped(1));
         EXPECT_TRUE(r.results().empty());
       }},
      {"a capture stops hands-free's recognition in flight and is recognised at once",
       [](Rig& r) {
         r.recogniser.hold_until_stopped = true;  // a slow service for hands-free's
         r.listen_hands_free();
         r.device.record(joined({silence(0.5), phrase(), silence(1)}));
         ASSERT_TRUE(r.recogniser.wait_calls(1));
         r.recogniser.hold_later(false);  // and a quick one for the capture's
         std::future<Heard> f = ask_capture(*r.voice, [&] {
           r.device.record(joined({phrase(), silence(1)}));
         });
         EXPECT_TRUE(r.recogniser.wait_stopped(1)) << "the capture waited behind it";
         const Heard h = answer_of(f);
         EXPECT_EQ(h.kind, Heard::Kind::Text) << h.text;
         EXPECT_TRUE(hands_free_listens(hands_free_state(*r.voice)));
       }},
      {"a capture its caller stops while it recognises ends Stopped, its recognition too",
       [](Rig& r) {
         r.recogniser.hold_until_stopped = true;
         Flag stop;
         std::future<Heard> f = ask_capture(
             *r.voice,
             [&] {
               r.device.record(joined({phrase(), silence(1)}));
             },
             [&] { stop.up = true; }, Cutter::Energy, stop.asked());
         EXPECT_EQ(answer_of(f).kind, Heard::Kind::Stopped);
         EXPECT_TRUE(r.recogniser.wait_stopped(1));
         EXPECT_EQ(r.device.events(), (std::vector<std::string>{"open", "close"}));
       }},
      {"a capture its caller stops while nobody speaks ends Stopped at once",
       [](Rig& r) {
         Flag stop;
         std::future<Heard> f = ask_capture(
             *r.voice, [&] { stop.up = true; }, {}, Cutter::Energy, stop.asked());
         EXPECT_EQ(answer_of(f).kind, Heard::Kind::Stopped);
         EXPECT_EQ(r.recogniser.calls(), 0u);
         // The next capture hears as ever.
         std::future<Heard> next = ask_capture(*r.voice, [&] {
           r.device.record(joined({phrase(), silence(1)}));
         });
         EXPECT_EQ(answer_of(next).kind, Heard::Kind::Text);
       }},
      {"stopped while hands-free recognises: the recognition is stopped, not waited for",
       [](Rig& r) {
         r.recogniser.hold_until_stopped = true;
         r.listen_hands_free();
         r.device.record(joined({silence(0.5), phrase(), silence(1)}));
         ASSERT_TRUE(r.recogniser.wait_calls(1));
         voice_input_stop(*r.voice);
         EXPECT_TRUE(r.recogniser.wait_stopped(1));
       }},
      {"a capture cut by the voice detector hears its phrase and closes the device",
       [](Rig& r) {
         std::future<Heard> f = ask_capture(
             *r.voice,
             [&] {
               r.device.record(joined({silence(0.5), phrase(), silence(1)}));
             },
             {}, Cutter::Voice);
         const Heard h = answer_of(f);
         EXPECT_EQ(h.kind, Heard::Kind::Text) << h.text;
         EXPECT_EQ(r.device.events(), (std::vector<std::string>{"open", "close"}));
       }},
      {"audio queued during a capture is dropped afterwards: no stale audio is recognised",
       [](Rig& r) {
         // What the capture leaves queued is quieter than what comes after it.
         r.recogniser.answer = [](const Pcm16& a) {
           return peak(a) > peak(phrase()) * 3 / 4 ? "新" : "舊";
         };
         r.listen_hands_free();
         ASSERT_TRUE(r.device.wait_reads(3));
         std::future<Heard> f = ask_capture(*r.voice, [&] {
           r.device.record(joined({phrase(), silence(1.2), scaled(phrase(), 0.5), silence(1)}));
         });
         const Heard h = answer_of(f);
         EXPECT_EQ(h.kind, Heard::Kind::Text);
         r.device.record(joined({silence(0.5), phrase(), silence(1)}));
         ASSERT_TRUE(r.wait_result());
         EXPECT_EQ(r.results(), std::vector<std::string>{"新"});
         const std::vector<std::string> events = r.device.events();
         EXPECT_NE(std::find(events.begin(), events.end(), "discard"), events.end());
       }},
  };
  return all;
}

TEST(VoiceInput, EachLifecycleCaseEndsAsItMust) {
  for (const LifeCase& c : life_cases()) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.start();
    c.run(r);
    r.voice.reset();  // whatever the case left: no terminate, no hang
  }
}

// The noise verdict is one: whisper's markers, the lines it invents and a
// text it doubts run nothing, whether Space's timed capture or hands-free
// listening heard them. The last row shows that each path runs a command.
TEST(NoiseVerdict, NothingRunsFromSpaceOrFromHandsFree) {
  struct Case {
    const char* name;
    std::string text;
    float no_speech;
    bool runs;  // tell_time answers 幾點
  };
  const Case cases[] = {
      {"a marker instead of words", "[BLANK_AUDIO]", 0, false},
      {"a subtitle line whisper invents", "謝謝觀看", 0, false},
      {"a text whisper doubts", "幾點", 0.9f, false},
      {"a command", "幾點", 0.1f, true},
  };
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);  // the keymap comes with the video subsystem
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const auto ran = [](const std::vector<std::string>& trace) {
    for (const std::string& e : trace)
      if (e.rfind("say", 0) == 0 || e.rfind("clipboard", 0) == 0 || e.rfind("hotkey", 0) == 0 ||
          e.rfind("log 聽到", 0) == 0 || e.find("點") != std::string::npos)
        return true;
    return false;
  };
  for (const Case& c : cases) {
    const auto answer = [&c](const Pcm16&, const std::stop_token&) {
      Recognition r{Recognition::Text, c.text};
      r.no_speech = c.no_speech;
      return r;
    };
    {
      SCOPED_TRACE(std::string("Space: ") + c.name);
      ScriptedMic mic;  // outlives the voice input, which st holds
      mic.audio = speech_after(1, 1);
      AppState st;
      FakeDesktop fake;
      fake.install(st);
      st.commands = std::make_shared<const CommandTables>(built_in_commands());
      mic.install(st);
      st.recognize = answer;
      voice_input_start(st);
      Uint8 keys[SDL_NUM_SCANCODES] = {};
      keys[SDL_SCANCODE_SPACE] = 1;
      Trace trace;
      trace.start(fake, st);
      run_key_commands(st, keys);
      trace.stop();
      EXPECT_EQ(ran(trace.events), c.runs) << ::testing::PrintToString(trace.events);
      if (!c.runs) {
        EXPECT_EQ(trace.events.back(), "log 無法辨識語音");
      }
    }
    {
      SCOPED_TRACE(std::string("hands-free: ") + c.name);
      PacedMic mic(joined({silence(0.5), phrase(), silence(1)}));
      AppState st;
      FakeDesktop fake;
      fake.install(st);
      st.commands = std::make_shared<const CommandTables>(built_in_commands());
      mic.install(st);
      st.recognize = answer;
      std::mutex mu;
      std::condition_variable woken;
      st.wake_loop = [&] {
        std::lock_guard<std::mutex> lock(mu);
        woken.notify_all();
      };
      // What the status area is told after 辨識中… is the answer's outcome.
      bool recognising = false, answered = false;
      st.on_activity = [&](const Activity& a) {
        if (a.kind == Activity::Kind::Recognising)
          recognising = true;
        else if (recognising && a.kind != Activity::Kind::InputLevel)
          answered = true;
      };
      st.settings.listening_mode = ListenMode::Always;
      voice_input_start(st);
      {
        ConsoleCapture quiet;
        listening_begin(st);
      }
      Trace trace;
      trace.start(fake, st);
      {
        std::unique_lock<std::mutex> lock(mu);
        EXPECT_TRUE(woken.wait_for(lock, kPatience, [&] {
          run_hands_free(st);
          return answered;
        }));
      }
      trace.stop();
      EXPECT_EQ(ran(trace.events), c.runs) << ::testing::PrintToString(trace.events);
    }
  }
  SDL_Quit();
}

}  // namespace
