#include "speech/capture.h"

#include "base/console_text.h"
#include "base/stop_request.h"
#include "core/state.h"
#include "desktop/desktop.h"
#include "speech/listener.h"
#include "speech/recognize.h"

namespace {

// The start tone of the timed capture.
constexpr int kStartToneHz = 1000;
constexpr int kStartToneMs = 500;

void tell(const std::function<void()>& f) {
  if (f) f();
}
void tell(const std::function<void(double)>& f, double value) {
  if (f) f(value);
}

// Seconds until the timed capture gives up: the wait for speech to begin,
// then, once it has, the bound on the phrase.
double seconds_left(const Listener& l) {
  return l.in_phrase ? l.bounds.phrase_s -
                           chunk_seconds(kListenChunk) * static_cast<double>(l.phrase_chunks)
                     : l.bounds.wait_s - l.waited_s;
}

Heard mic_failed(const std::string& e) { return {Heard::Kind::MicFailed, shown(e)}; }

Status open_mic(AppState& st) {
  if (!st.mic.open || !st.mic.read) return Status::Error("microphone: unsupported on this system");
  return st.mic.open();
}

void close_mic(AppState& st) {
  if (st.mic.close) st.mic.close();
}

// Feeds microphone chunks to the listener until a phrase has ended or the
// wait bound is reached. Text here means "a phrase is in `audio`".
Heard listen(AppState& st, Listener& l, const ListenProgress& progress, Pcm16& audio) {
  Pcm16 chunk;
  while (!listener_expired(l)) {
    // The program is about to end: nobody waits for the phrase any more.
    if (stop_requested()) return {Heard::Kind::Stopped, {}};
    if (Status s = st.mic.read(chunk, kListenChunk); !s) return mic_failed(s.message);
    tell(progress.level, chunk_energy(chunk) / 32768.0);
    if (listener_feed(l, chunk) == ListenStep::Heard) {
      audio = listener_take(l);
      return {Heard::Kind::Text, {}};
    }
    if (l.bounds.wait_s > 0) tell(progress.seconds_left, seconds_left(l));
  }
  return {Heard::Kind::NoSpeech, {}};
}

Status calibrate(AppState& st, Listener& l, const ListenProgress& progress) {
  Pcm16 chunk;
  for (std::size_t i = 0; i < calibration_chunks(); ++i) {
    if (Status s = st.mic.read(chunk, kListenChunk); !s) return s;
    tell(progress.level, chunk_energy(chunk) / 32768.0);
    listener_calibrate(l, chunk);
  }
  return Status::Ok();
}

Heard recognize(AppState& st, const Pcm16& audio, const ListenProgress& progress) {
  tell(progress.recognising);
  const Recognition r = st.recognize
                            ? st.recognize(audio)
                            : Recognition{Recognition::Failed, "no recognition service", false};
  return heard_from(r, st.settings.recognition_api_key);
}

// Listens with `bounds` on the open microphone, closes it, and has the
// phrase recognised.
Heard listen_and_recognize(AppState& st, Listener& l, const ListenProgress& progress) {
  Pcm16 audio;
  const Heard heard = listen(st, l, progress, audio);
  close_mic(st);
  if (heard.kind != Heard::Kind::Text) return heard;
  return recognize(st, audio, progress);
}

}  // namespace

Heard timed_capture(AppState& st, int seconds, const ListenProgress& progress) {
  if (Status s = open_mic(st); !s) return mic_failed(s.message);
  tell(progress.calibrating);
  Listener l = listener_start({static_cast<double>(seconds), static_cast<double>(seconds),
                               st.settings.recognition_pause_s});
  if (Status s = calibrate(st, l, progress); !s) {
    close_mic(st);
    return mic_failed(s.message);
  }
  play_tone(st, kStartToneHz, kStartToneMs);
  // The microphone heard the tone too; listening starts after it.
  if (st.mic.discard) st.mic.discard();
  tell(progress.listening);
  tell(progress.seconds_left, seconds_left(l));
  return listen_and_recognize(st, l, progress);
}

Heard free_listen(AppState& st, const ListenProgress& progress) {
  if (Status s = open_mic(st); !s) return mic_failed(s.message);
  tell(progress.listening);
  Listener l = listener_start({0, 0, st.settings.recognition_pause_s});
  return listen_and_recognize(st, l, progress);
}
