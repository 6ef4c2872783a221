#include "speech/capture.h"

#include <chrono>
#include <future>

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

// Quiet after speech at which the recording so far goes to a recogniser
// that costs nothing to ask (st.recognize_speculatively), before pause_s
// has settled that the phrase is over: when it is, the text is there already.
constexpr double kSpeculateAfterSeconds = 0.3;

// One recognition on a thread of its own, so that the microphone is read,
// or closed, meanwhile. At most one runs at a time: a recogniser is not made
// for overlapping calls.
class Recognizing {
 public:
  explicit Recognizing(AppState& st) : st_(st) {}
  Recognizing(const Recognizing&) = delete;
  Recognizing& operator=(const Recognizing&) = delete;
  ~Recognizing() { drop(); }

  void start(Pcm16 audio) {
    drop();
    stale_ = false;
    result_ = std::async(std::launch::async, [this, a = std::move(audio)] {
      return st_.recognize ? st_.recognize(a)
                           : Recognition{Recognition::Failed, "no recognition service", false};
    });
  }
  bool started() const { return result_.valid(); }
  bool finished() const {
    return result_.valid() &&
           result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  // What it recognised no longer is the phrase: speech went on after it.
  void make_stale() { stale_ = started(); }
  bool stale() const { return stale_; }
  Recognition take() { return result_.get(); }
  // Waits for a running recognition and forgets its answer.
  void drop() {
    if (result_.valid()) result_.get();
    stale_ = false;
  }

 private:
  AppState& st_;
  std::future<Recognition> result_;
  bool stale_ = false;
};

// Whether the phrase so far may go to the recogniser ahead of its end.
bool speculate_now(const AppState& st, const Listener& l, Recognizing& r) {
  if (!st.recognize_speculatively || !l.in_phrase) return false;
  if (st.settings.recognition_pause_s <= kSpeculateAfterSeconds) return false;
  if (r.started() && !(r.stale() && r.finished())) return false;
  // Once a stretch of quiet: when it first reaches the mark.
  const double quiet = chunk_seconds(l.quiet_samples);
  const double before = quiet - chunk_seconds(kListenChunk);
  return quiet + 1e-9 >= kSpeculateAfterSeconds && before + 1e-9 < kSpeculateAfterSeconds;
}

// Feeds microphone chunks to the listener until a phrase has ended or the
// wait bound is reached. Text here means "a phrase is in `audio`".
Heard listen(AppState& st, Listener& l, const ListenProgress& progress, Pcm16& audio,
             Recognizing& early) {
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
    // Sound again, or a phrase too short to count: the early answer is not
    // the phrase's.
    if (!l.in_phrase || l.quiet_samples == 0) early.make_stale();
    if (speculate_now(st, l, early)) early.start(l.phrase);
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

// Listens with `bounds` on the open microphone and has the phrase
// recognised; the recognition starts before the microphone is closed (a
// device takes a period or two to close), or earlier still (see
// kSpeculateAfterSeconds).
Heard listen_and_recognize(AppState& st, Listener& l, const ListenProgress& progress) {
  Pcm16 audio;
  Recognizing recognizing(st);
  const Heard heard = listen(st, l, progress, audio, recognizing);
  if (heard.kind != Heard::Kind::Text) {
    close_mic(st);
    return heard;
  }
  tell(progress.recognising);
  if (!recognizing.started() || recognizing.stale()) recognizing.start(std::move(audio));
  close_mic(st);
  return heard_from(recognizing.take(), st.settings.recognition_api_key);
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
  // Without the tone the user still sees 請說話; the capture goes on.
  if (Status tone = play_tone(st.desk, kStartToneHz, kStartToneMs); !tone && progress.failed_step)
    progress.failed_step(tone.message);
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
