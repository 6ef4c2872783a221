#pragma once
// Stand-ins for the microphone and the recognition service in unit tests of
// the captures and of the tables that start one. The voice input is made of
// them (voice_input_start) once they are in place; a test that changes them
// afterwards starts it again.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/speech_seams.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"
#include "speech/voice_input.h"

// A microphone that plays `audio` and then silence, from the start at each
// open, as fast as it is read; it can fail to open or fail after a number of
// chunks, and records what was done with it. Only the voice input's thread
// calls it: a test looks at it once the capture has returned.
struct ScriptedMic {
  Pcm16 audio;
  std::size_t pos = 0;
  bool fail_open = false;
  long fail_after_chunks = -1;
  long chunks = 0;
  std::vector<std::string> events;

  void install(AppState& st) {
    st.mic.open = [this] {
      events.push_back("open");
      pos = 0;
      return fail_open ? Status::Error("microphone: no device") : Status::Ok();
    };
    st.mic.read = [this](Pcm16& chunk, std::size_t count) {
      if (fail_after_chunks >= 0 && chunks >= fail_after_chunks)
        return Status::Error("microphone: device lost");
      ++chunks;
      chunk.assign(count, 0);
      for (std::size_t i = 0; i < count && pos < audio.size(); ++i) chunk[i] = audio[pos++];
      return Status::Ok();
    };
    st.mic.discard = [this] { events.push_back("discard"); };
    st.mic.close = [this] { events.push_back("close"); };
  }
};

// A microphone that hears `audio`, then silence, at `speedup` times real
// time: each read waits for its share of the audio's time, as a device
// does, so hands-free listening reads on without spinning. Any thread may
// give it more to hear.
class PacedMic {
 public:
  explicit PacedMic(Pcm16 audio = {}, double speedup = 8)
      : audio_(std::move(audio)), speedup_(speedup) {}

  void install(AppState& st) {
    st.mic.open = [this] { return Status::Ok(); };
    st.mic.read = [this](Pcm16& chunk, std::size_t count) {
      std::this_thread::sleep_for(
          std::chrono::duration<double>(static_cast<double>(count) / kPcmRate / speedup_));
      std::lock_guard<std::mutex> lock(mu_);
      chunk.assign(count, 0);
      for (std::size_t i = 0; i < count && pos_ < audio_.size(); ++i) chunk[i] = audio_[pos_++];
      return Status::Ok();
    };
    st.mic.discard = [] {};
    st.mic.close = [] {};
  }
  // `more` is heard after what is still to come.
  void add(const Pcm16& more) {
    std::lock_guard<std::mutex> lock(mu_);
    audio_.insert(audio_.end(), more.begin(), more.end());
  }

 private:
  std::mutex mu_;
  Pcm16 audio_;
  std::size_t pos_ = 0;
  double speedup_;
};

inline Recognition recognition(Recognition::Kind kind, std::string text) {
  Recognition r;
  r.kind = kind;
  r.text.swap(text);
  return r;
}

// Where a capture runs in a test: a state with the recording desktop and the
// scripted microphone in place, and a recogniser that gives `answer` and
// notes how long each recording it was given is.
struct VoiceRig {
  FakeDesktop desk;
  ScriptedMic mic;
  Recognition answer = recognition(Recognition::Text, "");
  std::vector<std::size_t> heard;  // samples of each recording the recogniser got
  AppState st;

  VoiceRig() {
    desk.install(st);
    mic.install(st);
    st.recognize = [this](const Pcm16& audio, const std::stop_token&) {
      heard.push_back(audio.size());
      return answer;
    };
    voice_input_start(st);
  }
  VoiceRig(const VoiceRig&) = delete;
  VoiceRig& operator=(const VoiceRig&) = delete;
};

// `quiet_s` of silence, then `loud_s` of a loud square wave.
inline Pcm16 speech_after(double quiet_s, double loud_s) {
  Pcm16 a(static_cast<std::size_t>(quiet_s * 16000), 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(loud_s * 16000); ++i)
    a.push_back(i % 32 < 16 ? 5000 : -5000);
  return a;
}
