/*
 * A worker thread reads the microphone in short chunks, ignores them around the program's own
 * sound, cuts the rest into utterances and queues events for the main loop to collect. The main
 * loop changes the state through hands_free_input, and the thread looks at that state before each
 * read. One mutex guards the state, the event queue and the hand-over flags; reads, recognition
 * and wake calls run outside it, so they do not hold up the main loop. A push-to-talk capture
 * borrows the device by changing the state and then waiting until the thread has parked.
 */
#include "speech/hands_free.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/stop_request.h"
#include "speech/voice_detector.h"

namespace {

// Samples read at a time: three detector frames, 60 ms. Short enough that a
// capture borrowing the microphone or a stop request waits little.
constexpr std::size_t kReadFrames = 3;
// The longest a capture waits for the thread to let go of the microphone.
constexpr auto kLendWait = std::chrono::milliseconds(500);
// How often a parked listener looks for a stop request.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// Awake, the level bar is brought up to date this often (the loop sleeps
// otherwise); asleep it is not shown, and nothing wakes the loop.
constexpr double kLevelEvery = 0.1;

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

HandsFreeEvent event(HandsFreeEvent::Kind kind, std::string text = {}, double seconds = 0) {
  HandsFreeEvent e;
  e.kind = kind;
  e.text = std::move(text);
  e.seconds = seconds;
  return e;
}

struct Spoken {
  std::string sentence;
  double at = 0;
};

}  // namespace

struct HandsFree {
  HandsFreeSeams seams;
  HandsFreeOptions options;

  std::mutex mutex;  // guards everything below
  std::condition_variable changed;
  HandsFreeState state;
  bool stopping = false;
  bool reading = false;       // the thread is inside a microphone read
  bool lent_out = false;      // the capture has the device (the thread let go)
  bool time_up_sent = false;  // TimeUp was sent for the current awake_until
  std::vector<HandsFreeEvent> events;
  double level = 0;
  double level_shown = -1e300;  // when the main loop was last woken for the level bar
  std::deque<Spoken> spoken;

  std::thread thread;

  // Several callers hold the mutex here, so seams.now must not call back into the listener.
  double now() { return seams.now ? seams.now() : steady_seconds(); }

  void post(HandsFreeEvent e) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(e));
    }
    // Woken after the lock is released, so the main loop can take the event without blocking on
    // this thread.
    if (seams.wake) seams.wake();
  }

  // Blocks while the state does not listen (a capture has the microphone);
  // false once the thread is to end.
  bool wait_until_listening(bool& was_lent) {
    std::unique_lock<std::mutex> lock(mutex);
    was_lent = false;
    while (!stopping && !stop_requested() && !hands_free_listens(state)) {
      lent_out = true;
      was_lent = true;
      changed.notify_all();
      // A stop request comes as a signal, not through this condition.
      changed.wait_for(lock, kStopCheck);
    }
    lent_out = false;
    if (stopping || stop_requested()) return false;
    // Set under the same lock as the check above: a capture that begins from now on sees the read
    // and waits for done_reading.
    reading = true;
    return true;
  }

  void done_reading() {
    std::lock_guard<std::mutex> lock(mutex);
    reading = false;
    changed.notify_all();
  }

  void check_time_up() {
    bool send = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const HandsFreeState s = state;
      // One TimeUp per deadline: without time_up_sent, every chunk would post another until the
      // main loop steps the state.
      if (s.hearing == Hearing::Awake && s.times_out && now() >= s.awake_until && !time_up_sent)
        send = time_up_sent = true;
    }
    if (send) post(event(HandsFreeEvent::TimeUp));
  }

  Hearing hearing() {
    std::lock_guard<std::mutex> lock(mutex);
    return state.hearing;
  }

  void recognise(const Pcm16& audio) {
    // 48000 samples make 3 s, which the default bound still lets through asleep; the 1e-9 absorbs
    // rounding.
    const double seconds = static_cast<double>(audio.size()) / 16000;
    // A wake phrase is short; asleep, a long utterance is the room talking.
    if (hearing() == Hearing::Asleep && seconds > options.asleep_longest_s + 1e-9) return;
    post(event(HandsFreeEvent::Recognising, {}, seconds));
    HandsFreeEvent e = event(HandsFreeEvent::Heard, {}, seconds);
    // Runs on the listener's thread, so no audio is read until the answer is there. Calling an
    // empty function would throw and end the program, hence the Failed answer.
    e.recognition = seams.recognize ? seams.recognize(audio)
                                    : Recognition{Recognition::Failed, "no recognition service"};
    post(std::move(e));
  }

  void run() {
    VoiceDetectorPtr vad;
    // Opened before the microphone, so a failure here leaves no device to close.
    if (Status s = voice_detector_open(kVadAggressiveness, vad); !s) {
      post(event(HandsFreeEvent::MicFailed, s.message));
      return;
    }
    if (Status s = seams.mic.open ? seams.mic.open()
                                  : Status::Error("microphone: unsupported on this system");
        !s) {
      post(event(HandsFreeEvent::MicFailed, s.message));
      return;
    }
    UtteranceCutter cutter = cutter_start(options.bounds);
    SelfSpeechGate gate{options.hold_off_s};
    Pcm16 chunk;
    while (!stop_requested()) {
      bool was_lent = false;
      if (!wait_until_listening(was_lent)) break;
      if (was_lent) {
        // What queued while the capture had the device was the capture's.
        if (seams.mic.discard) seams.mic.discard();
        // Drops a half-built utterance, so that speech from before the loan is not joined to
        // speech after it.
        cutter_reset(cutter);
      }
      const Status s = seams.mic.read(chunk, kReadFrames * kVadFrame);
      // Comes before the status check, so a failed read clears the flag too.
      done_reading();
      if (!s) {
        post(event(HandsFreeEvent::MicFailed, s.message));
        break;
      }
      check_time_up();
      double sum = 0;
      for (std::int16_t v : chunk) sum += static_cast<double>(v) * v;
      bool show_level = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Samples all at 16384 give 0.5. The level is taken before the gate, so own sound picked
        // up by the microphone moves it too.
        level = std::sqrt(sum / static_cast<double>(chunk.size())) / 32768.0;
        const double t = now();
        if (state.hearing == Hearing::Awake && t - level_shown >= kLevelEvery) {
          level_shown = t;
          show_level = true;
        }
      }
      if (show_level && seams.wake) seams.wake();
      // Asked for every chunk, even in mid-utterance, because the gate learns of own sound only
      // through these calls. An utterance that own sound interrupts is thrown away whole.
      if (!gate_passes(gate, seams.own_sound && seams.own_sound(), now())) {
        cutter_reset(cutter);
        continue;
      }
      // Relies on a successful read having filled all three frames. An utterance may end on any of
      // them, and the remaining frames still go to the cutter.
      for (std::size_t f = 0; f < kReadFrames; ++f) {
        const std::int16_t* frame = chunk.data() + f * kVadFrame;
        if (cutter_feed(cutter, frame, frame_has_voice(*vad, frame)) == CutStep::Utterance)
          recognise(cutter_take(cutter));
      }
    }
    if (seams.mic.close) seams.mic.close();
    std::lock_guard<std::mutex> lock(mutex);
    lent_out = true;
    changed.notify_all();
  }
};

Status hands_free_start(HandsFreeSeams seams, const HandsFreeOptions& options,
                        const HandsFreeState& initial, std::shared_ptr<HandsFree>& out) {
  // run() calls read without testing it, whereas it checks the other microphone functions itself.
  if (!seams.mic.read) return Status::Error("microphone: unsupported on this system");
  auto h = std::make_shared<HandsFree>();
  h->seams = std::move(seams);
  h->options = options;
  h->state = initial;
  // The thread holds a plain pointer and does not keep the listener alive. hands_free_stop must
  // therefore run before the last shared_ptr goes: destroying a joinable std::thread terminates
  // the program.
  HandsFree* raw = h.get();
  h->thread = std::thread([raw] { raw->run(); });
  out = std::move(h);
  return Status::Ok();
}

void hands_free_stop(HandsFree& h) {
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.stopping = true;
    h.changed.notify_all();
  }
  // A second call after the join does nothing. It must not come from the listener's own thread,
  // which cannot join itself.
  if (h.thread.joinable()) h.thread.join();
}

HandsFreeState hands_free_input(HandsFree& h, HandsFreeInput in) {
  std::lock_guard<std::mutex> lock(h.mutex);
  const HandsFreeState before = h.state;
  h.state = hands_free_step(h.state, in, h.now(), h.options.awake_s);
  // A new deadline earns its own TimeUp: if the one at 130 was reported and a command moves it to
  // 160, the thread reports again at 160.
  if (h.state.awake_until != before.awake_until || h.state.hearing != before.hearing)
    h.time_up_sent = false;
  h.changed.notify_all();
  return before;
}

HandsFreeState hands_free_state(HandsFree& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.state;
}

std::vector<HandsFreeEvent> hands_free_take(HandsFree& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  std::vector<HandsFreeEvent> out;
  // The swap empties the queue under the lock, so each event is handed out once and later ones
  // wait for the next call.
  out.swap(h.events);
  return out;
}

double hands_free_level(HandsFree& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.level;
}

bool invented_by_whisper(const std::string& text) {
  static const char* const kInvented[] = {
      "字幕",     "訂閱",     "點贊",     "點讚",     "打賞",   "明鏡",     "Amara",
      "謝謝觀看", "感謝觀看", "謝謝收看", "感謝收看", "請不吝", "優優獨播",
  };
  // One piece anywhere in the text is enough; the comparison is byte for byte, so "Amara" matches
  // only in this spelling.
  for (const char* piece : kInvented)
    if (text.find(piece) != std::string::npos) return true;
  return false;
}

Microphone hands_free_device(HandsFree& h) { return h.seams.mic; }

double hands_free_clock() { return steady_seconds(); }

Microphone hands_free_lent_microphone(const std::shared_ptr<HandsFree>& shared) {
  // The returned functions do not keep the listener alive: once it is gone, open and read give an
  // error, and discard and close do nothing.
  std::weak_ptr<HandsFree> weak = shared;
  Microphone mic;
  mic.open = [weak] {
    auto h = weak.lock();
    if (!h) return Status::Error("microphone: the listener has ended");
    // Called before taking the mutex, because hands_free_input locks it itself and std::mutex is
    // not recursive.
    hands_free_input(*h, HandsFreeInput::CaptureBegins);
    std::unique_lock<std::mutex> lock(h->mutex);
    // The thread lets go within one read; the device stays open.
    if (!h->changed.wait_for(lock, kLendWait, [&] { return h->lent_out && !h->reading; }))
      return Status::Error("microphone: the listener does not let go of it");
    return Status::Ok();
  };
  mic.read = [weak](Pcm16& chunk, std::size_t count) {
    auto h = weak.lock();
    if (!h) return Status::Error("microphone: the listener has ended");
    // Reads without the lock, relying on open having waited for the thread to park.
    return h->seams.mic.read(chunk, count);
  };
  mic.discard = [weak] {
    if (auto h = weak.lock(); h && h->seams.mic.discard) h->seams.mic.discard();
  };
  mic.close = [weak] {
    // Without the mic_lent check, a second close would count as another command and prolong the
    // awake time.
    if (auto h = weak.lock(); h && hands_free_state(*h).mic_lent)
      hands_free_input(*h, HandsFreeInput::CaptureEnds);
  };
  return mic;
}

void hands_free_note_spoken(HandsFree& h, const std::string& sentence) {
  std::lock_guard<std::mutex> lock(h.mutex);
  const double t = h.now();
  while (!h.spoken.empty() && t - h.spoken.front().at > h.options.echo_s) h.spoken.pop_front();
  // A repeat refreshes the time, so the echo window runs from the end of speech: begun at 10 and
  // ended at 14, a sentence still counts at 18 with echo_s at 5.
  if (!h.spoken.empty() && h.spoken.back().sentence == sentence)
    h.spoken.back().at = t;
  else
    h.spoken.push_back({sentence, t});
}

bool hands_free_heard_itself(HandsFree& h, const std::string& text,
                             const std::function<std::string(const std::string&)>& tidy) {
  std::lock_guard<std::mutex> lock(h.mutex);
  // tidy runs with the mutex held, so it must not call back into the listener.
  const std::string heard = tidy(text);
  // An empty string is found in every sentence and would always match.
  if (heard.empty()) return false;
  const double t = h.now();
  for (const Spoken& s : h.spoken) {
    // Old entries are removed only when something new is spoken, so expired ones can still be
    // here.
    if (t - s.at > h.options.echo_s) continue;
    const std::string said = tidy(s.sentence);
    if (said.find(heard) != std::string::npos || heard.find(said) != std::string::npos) return true;
  }
  return false;
}
