#pragma once
// Stand-ins for the microphone and the recognition service in unit tests of
// the captures and of the tables that start one.
#include <string>
#include <vector>

#include "core/speech_seams.h"
#include "core/state.h"
#include "desktop/fake/fake_desktop.h"

// A microphone that plays `audio` and then silence, from the start at each
// open; it can fail to open or fail after a number of chunks, and records
// what was done with it.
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
    st.recognize = [this](const Pcm16& audio) {
      heard.push_back(audio.size());
      return answer;
    };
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
