#include "speech/voice_input.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/console_text.h"
#include "base/stop_request.h"
#include "base/stoppable_thread.h"
#include "core/state.h"
#include "speech/capture_cutter.h"
#include "speech/echo_canceller.h"
#include "speech/playback_reference.h"
#include "speech/sound_output.h"
#include "speech/speaker.h"
#include "speech/voice_detector.h"

namespace {

// While hands-free listening has the microphone open, awake or asleep, the
// level bar is brought up to date this often (the loop sleeps otherwise).
constexpr double kLevelEvery = 0.1;
// Quiet after speech at which a capture's phrase so far goes to a
// recogniser that costs nothing to ask (VoiceInputSeams::speculate), before
// the pause has settled that the phrase is over: when it is, the text is
// there already.
constexpr double kSpeculateAfterSeconds = 0.3;
// How often a capture's caller asks whether it is to stop (ListenProgress::
// stop_asked) while it waits.
constexpr double kStopLookSeconds = 0.1;

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Heard mic_failed(const std::string& why) { return {Heard::Kind::MicFailed, shown(why)}; }
const Heard kStopped{Heard::Kind::Stopped, {}};

struct Spoken {
  std::string sentence;
  double at = 0;
};

// What the owner tells a capture's caller, in order.
struct CaptureEvent {
  enum Kind { Calibrating, Calibrated, Listening, Chunk, Recognising, Done } kind = Done;
  double level = -1;         // Chunk: the chunk's loudness
  double seconds_left = -1;  // Listening, Chunk: until the wait bound; below 0: none told
  Heard heard;               // Done
};

CaptureEvent capture_event(CaptureEvent::Kind kind, double level = -1, double seconds_left = -1) {
  CaptureEvent e;
  e.kind = kind;
  e.level = level;
  e.seconds_left = seconds_left;
  return e;
}

// One recording of a capture sent to the recogniser. Guarded by its
// capture's mutex.
struct Answer {
  std::optional<Heard> heard;
};

// A capture between its caller, the owner and the recogniser thread.
struct CaptureRun {
  CaptureRequest request;
  std::mutex mutex;  // guards everything below
  std::condition_variable changed;
  std::deque<CaptureEvent> events;
  bool go = false;                      // the caller's `calibrated` has returned
  std::shared_ptr<Answer> adopted;      // the recording whose answer is the capture's
  std::atomic<bool> cancelled = false;  // its caller stopped it (ListenProgress::stop_asked)

  void post(CaptureEvent e) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(e));
    }
    changed.notify_all();
  }
  void finish(Heard heard) {
    CaptureEvent e;
    e.heard = std::move(heard);
    post(std::move(e));
  }
  // The caller's wait, at most `most` seconds; the owner always ends a
  // capture with Done.
  std::optional<CaptureEvent> next(std::optional<double> most) {
    std::unique_lock<std::mutex> lock(mutex);
    const auto ready = [&] { return !events.empty(); };
    if (!most)
      changed.wait(lock, ready);
    else if (!changed.wait_for(lock, std::chrono::duration<double>(*most), ready))
      return std::nullopt;
    CaptureEvent e = std::move(events.front());
    events.pop_front();
    return e;
  }
  // The answer of `answer` is the capture's: Done once it is there.
  void adopt(const std::shared_ptr<Answer>& answer) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      adopted = answer;
      if (answer->heard) events.push_back({CaptureEvent::Done, -1, -1, *answer->heard});
    }
    changed.notify_all();
  }
  void answered(const std::shared_ptr<Answer>& answer, Heard heard) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      answer->heard = heard;
      if (adopted == answer) events.push_back({CaptureEvent::Done, -1, -1, std::move(heard)});
    }
    changed.notify_all();
  }
  bool has_answer(const std::shared_ptr<Answer>& answer) {
    std::lock_guard<std::mutex> lock(mutex);
    return answer->heard.has_value();
  }
};

// One recording for the recogniser: a capture's (run and answer), or
// hands-free's, which counts only while its epoch is the current one.
// `cancel` ends its recognition, or skips it, once nobody wants its answer.
struct Job {
  Pcm16 audio;
  std::shared_ptr<CaptureRun> run;
  std::shared_ptr<Answer> answer;
  std::uint64_t epoch = 0;
  std::stop_source cancel;
};

// The recording the recogniser works on, for whoever stops it meanwhile.
struct InFlight {
  bool busy = false;
  std::stop_source cancel;
  std::shared_ptr<CaptureRun> run;  // a capture's recording; null: hands-free's
  std::uint64_t epoch = 0;
};

// Hands-free listening's side of the owner thread, kept from one read to
// the next.
struct HandsFreeReading {
  std::uint64_t session = 0;   // VoiceInput::session when last looked at
  bool active = false;         // the detector and the cutter are set up for that session
  bool after_capture = false;  // what the device queued is not hands-free's: drop it
  VoiceDetectorPtr vad;
  UtteranceCutter cutter;
  SelfSpeechGate gate;
  // An utterance begun while MERU's echo was cancelled (the user talked
  // over it) is heard to its end, even if the canceller stops cancelling
  // meanwhile (the user's voice lowers what it seems to take away).
  bool over_meru = false;
};

}  // namespace

struct VoiceInput {
  VoiceInputSeams seams;
  HandsFreeOptions options;

  std::mutex mutex;  // guards everything below but the threads
  std::condition_variable changed;
  std::deque<std::shared_ptr<CaptureRun>> captures;  // asked for, not begun
  bool owner_ended = false;       // the owner thread has ended: captures are Stopped at once
  bool recogniser_ended = false;  // the recogniser thread has ended: jobs are Stopped at once
  std::deque<Job> jobs;           // for the recogniser, oldest first
  InFlight in_flight;             // the one it recognises now
  HandsFreeState state;
  std::uint64_t session = 0;  // counts the times listening began (from off)
  std::uint64_t epoch = 0;    // hands-free utterances of an older epoch are forgotten
  bool time_up_sent = false;  // TimeUp was sent for the current awake_until
  std::vector<HandsFreeEvent> events;
  double level = 0;
  double level_shown = -1e300;  // when the main loop was last woken for the level bar
  std::deque<Spoken> spoken;

  bool mic_open = false;                     // the owner thread's own
  std::shared_ptr<EchoCanceller> canceller;  // none: the self-speech gate alone; the owner's own

  std::shared_ptr<CaptureRun> running;  // the capture the owner is in: a stop wakes its wait too

  // Last, so that they end before anything they use goes.
  std::optional<StoppableThread> recogniser;
  std::optional<StoppableThread> owner;

  VoiceInput() = default;
  VoiceInput(const VoiceInput&) = delete;
  VoiceInput& operator=(const VoiceInput&) = delete;
  ~VoiceInput() { stop(); }

  // The owner first: a capture it holds ends Stopped while the recogniser
  // may still answer what it has.
  void stop() {
    owner.reset();
    recogniser.reset();
  }

  // A stop's wake-ups, run by the stopping thread: every wait of the thread
  // looks at its stop token under the mutex it waits with.
  void wake_owner() {
    std::shared_ptr<CaptureRun> run;
    {
      std::lock_guard<std::mutex> lock(mutex);
      run = running;
    }
    changed.notify_all();
    if (run) {
      std::lock_guard<std::mutex> lock(run->mutex);
      run->changed.notify_all();
    }
  }
  // A recognition in flight ends too: nothing waits for its answer now.
  void wake_recogniser() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (in_flight.busy) in_flight.cancel.request_stop();
    }
    changed.notify_all();
  }

  double now() { return seams.now ? seams.now() : steady_seconds(); }

  // --- state, under the mutex ---

  void apply_locked(HandsFreeInput in) {
    const HandsFreeState before = state;
    state = hands_free_step(state, in, now(), options.awake_s);
    if (state.awake_until != before.awake_until || state.wakefulness != before.wakefulness)
      time_up_sent = false;
    if (state.wakefulness == Wakefulness::Off && before.wakefulness != Wakefulness::Off) {
      ++epoch;
      events.clear();
      cancel_forgotten_locked();
    }
    if (state.wakefulness != Wakefulness::Off && before.wakefulness == Wakefulness::Off) ++session;
    changed.notify_all();
  }

  // A capture begins: hands-free's utterances not taken yet are forgotten.
  void forget_utterances_locked() {
    ++epoch;
    std::erase_if(events, [](const HandsFreeEvent& e) { return e.kind != HandsFreeEvent::TimeUp; });
    cancel_forgotten_locked();
  }
  // A hands-free recognition of a forgotten epoch ends now, so that a
  // capture's recording need not wait behind it, and a slow service keeps
  // nothing waiting once listening is off.
  void cancel_forgotten_locked() {
    if (in_flight.busy && !in_flight.run && in_flight.epoch != epoch)
      in_flight.cancel.request_stop();
  }

  // The caller of `run` stopped it: it ends at the owner's next look (one
  // read), and its recognitions, queued or in flight, end or are skipped.
  void cancel_capture(const std::shared_ptr<CaptureRun>& run) {
    run->cancelled = true;
    bool waiting = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      waiting = std::erase(captures, run) > 0;
      for (Job& job : jobs)
        if (job.run == run) job.cancel.request_stop();
      if (in_flight.busy && in_flight.run == run) in_flight.cancel.request_stop();
    }
    changed.notify_all();
    if (waiting) return run->finish(kStopped);  // it never began
    { std::lock_guard<std::mutex> lock(run->mutex); }
    run->changed.notify_all();
  }

  bool has_work_locked() const {
    return !captures.empty() || (hands_free_listens(state) && !stop_requested());
  }

  void post(HandsFreeEvent e) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(e));
    }
    if (seams.wake) seams.wake();
  }

  // --- the microphone, on the owner thread ---

  Status open_mic() {
    if (mic_open) return Status::Ok();
    if (!seams.mic.open || !seams.mic.read) return Status::Error(kNoMicrophone);
    Status s = seams.mic.open();
    mic_open = s.ok();
    if (mic_open && canceller) echo_canceller_restart(*canceller);
    return s;
  }
  void close_mic() {
    if (!mic_open) return;
    if (seams.mic.close) seams.mic.close();
    mic_open = false;
  }
  // After a capture: closed unless hands-free listens on.
  void close_mic_unless_listened() {
    bool keep;
    {
      std::lock_guard<std::mutex> lock(mutex);
      keep = state.wakefulness != Wakefulness::Off && !stop_requested();
    }
    if (!keep) close_mic();
  }
  Status read(Pcm16& chunk, std::size_t count) {
    Status s = seams.mic.read(chunk, count);
    if (!s) close_mic();  // a device that failed is opened afresh when next needed
    if (s && canceller) echo_canceller_process(*canceller, chunk);
    return s;
  }
  // Drops what the device queued: the stream the canceller follows breaks.
  void discard_queued() {
    if (seams.mic.discard) seams.mic.discard();
    if (canceller) echo_canceller_restart(*canceller);
  }

  // --- the recogniser ---

  void submit(Job job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (job.run && job.run->cancelled) job.cancel.request_stop();
      if (!recogniser_ended) {
        jobs.push_back(std::move(job));
        changed.notify_all();
        return;
      }
    }
    deliver(job, kStopped);
  }

  std::shared_ptr<Answer> submit_capture(const std::shared_ptr<CaptureRun>& run, Pcm16 audio) {
    auto answer = std::make_shared<Answer>();
    submit({std::move(audio), run, answer, 0, {}});
    return answer;
  }

  void deliver(const Job& job, Heard heard) {
    if (job.run) return job.run->answered(job.answer, std::move(heard));
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (job.epoch != epoch) return;
      std::erase_if(events, [](const HandsFreeEvent& e) {
        return e.kind == HandsFreeEvent::Result && e.heard.kind != Heard::Kind::MicFailed;
      });
      events.push_back({HandsFreeEvent::Result, std::move(heard), now()});
    }
    if (seams.wake) seams.wake();
  }

  void recognise_jobs(std::stop_token stop) {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop.stop_requested() || !jobs.empty(); });
        if (stop.stop_requested()) break;
        job = std::move(jobs.front());
        jobs.pop_front();
        if (!job.run && job.epoch != epoch) continue;  // forgotten before its turn
        in_flight = {true, job.cancel, job.run, job.epoch};
      }
      // A recording nobody waits for any more is not recognised, and what a
      // stopped recognition returns is no answer.
      Heard heard = kStopped;
      if (!job.cancel.stop_requested()) {
        const Recognition r = seams.recognize
                                  ? seams.recognize(job.audio, job.cancel.get_token())
                                  : Recognition{Recognition::Failed, "no recognition service"};
        if (!job.cancel.stop_requested()) heard = heard_from(r, seams.secret);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        in_flight = {};
      }
      deliver(job, std::move(heard));
    }
    std::deque<Job> left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      recogniser_ended = true;
      left.swap(jobs);
    }
    for (const Job& job : left) deliver(job, kStopped);
  }

  // --- the owner thread ---

  void own(std::stop_token stop) {
    HandsFreeReading hf;
    for (;;) {
      std::shared_ptr<CaptureRun> run;
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (!has_work_locked() && mic_open) {
          lock.unlock();
          close_mic();
          lock.lock();
        }
        changed.wait(lock, [&] { return stop.stop_requested() || has_work_locked(); });
        if (stop.stop_requested()) break;
        if (hf.session != session) {
          hf.session = session;
          hf.active = false;
        }
        if (!captures.empty()) {
          run = std::move(captures.front());
          captures.pop_front();
          running = run;
          apply_locked(HandsFreeInput::CaptureBegins);
          forget_utterances_locked();
        }
      }
      if (run) {
        capture(stop, run);
        std::lock_guard<std::mutex> lock(mutex);
        running.reset();
        apply_locked(HandsFreeInput::CaptureEnds);
        hf.after_capture = true;
        continue;
      }
      listen_hands_free(hf);
    }
    close_mic();
    std::deque<std::shared_ptr<CaptureRun>> left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      owner_ended = true;
      left.swap(captures);
    }
    for (const auto& r : left) r->finish(kStopped);
  }

  // One capture, from the open to its recording's adoption (or its end
  // without one).
  void capture(const std::stop_token& stop, const std::shared_ptr<CaptureRun>& run) {
    const CaptureRequest& r = run->request;
    const auto end = [&](Heard heard) {
      close_mic_unless_listened();
      run->finish(std::move(heard));
    };
    const auto stopped = [&] {
      return stop.stop_requested() || stop_requested() || run->cancelled;
    };
    if (Status s = open_mic(); !s) return end(mic_failed(s.message));
    CaptureCutter cut;
    if (Status s = cut.open(r.cutter, r.bounds, options.bounds); !s)
      return end(mic_failed(s.message));
    Pcm16 chunk;
    if (r.calibrate) {
      run->post(capture_event(CaptureEvent::Calibrating));
      for (std::size_t i = 0; i < cut.calibration_reads(); ++i) {
        if (stopped()) return end(kStopped);
        if (Status s = read(chunk, cut.chunk()); !s) return end(mic_failed(s.message));
        run->post(capture_event(CaptureEvent::Chunk, chunk_energy(chunk) / 32768.0));
        cut.calibrate(chunk);
      }
      run->post(capture_event(CaptureEvent::Calibrated));
      {
        std::unique_lock<std::mutex> lock(run->mutex);
        run->changed.wait(lock, [&] { return stop.stop_requested() || run->go || run->cancelled; });
      }
      if (stopped()) return end(kStopped);
      // The microphone heard the caller's tone too; listening starts after it.
      discard_queued();
    }
    const bool bounded = r.bounds.wait_s > 0;
    run->post(capture_event(CaptureEvent::Listening, -1, bounded ? cut.seconds_left() : -1));

    std::shared_ptr<Answer> early;  // the phrase so far, sent early
    bool early_stale = false;       // speech went on after it: it is not the phrase's answer
    Pcm16 audio;
    for (;;) {
      if (cut.expired()) return end({Heard::Kind::NoSpeech, {}});
      // The program is about to end: nobody waits for the phrase any more.
      if (stopped()) return end(kStopped);
      if (Status s = read(chunk, cut.chunk()); !s) return end(mic_failed(s.message));
      const double level = chunk_energy(chunk) / 32768.0;
      if (cut.feed(chunk)) {
        run->post(capture_event(CaptureEvent::Chunk, level));
        audio = cut.take();
        break;
      }
      if (const EnergyCutter* e = cut.energy()) {
        // Sound again, or a phrase too short to count: the early answer is
        // not the phrase's.
        if (!e->in_phrase || e->quiet_samples == 0) early_stale = early != nullptr;
        if (speculate_now(*e, early, early_stale, *run)) {
          early = submit_capture(run, e->phrase);
          early_stale = false;
        }
      }
      run->post(capture_event(CaptureEvent::Chunk, level, bounded ? cut.seconds_left() : -1));
    }
    run->post(capture_event(CaptureEvent::Recognising));
    // The recording goes to the recogniser before the device is closed (a
    // device takes a period or two to close), and the capture's answer is
    // told only once the owner is done with the device.
    std::shared_ptr<Answer> answer =
        early && !early_stale ? early : submit_capture(run, std::move(audio));
    close_mic_unless_listened();
    run->adopt(answer);
  }

  // Whether the phrase so far may go to the recogniser ahead of its end:
  // once a stretch of quiet first reaches the mark.
  bool speculate_now(const EnergyCutter& c, const std::shared_ptr<Answer>& early, bool stale,
                     CaptureRun& run) {
    if (!seams.speculate || !c.in_phrase) return false;
    if (c.bounds.pause_s <= kSpeculateAfterSeconds) return false;
    if (early && !(stale && run.has_answer(early))) return false;
    const double quiet = chunk_seconds(c.quiet_samples);
    const double before = quiet - chunk_seconds(kEnergyChunk);
    return quiet + 1e-9 >= kSpeculateAfterSeconds && before + 1e-9 < kSpeculateAfterSeconds;
  }

  // Hands-free listening stops: the device failed, or its detector could
  // not be had.
  void hands_free_failed(HandsFreeReading& hf, const std::string& why) {
    hf.active = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      apply_locked(HandsFreeInput::VerbOff);
    }
    post({HandsFreeEvent::Result, mic_failed(why)});
  }

  // One read of hands-free listening, and what it heard.
  void listen_hands_free(HandsFreeReading& hf) {
    if (!hf.active) {
      if (Status s = voice_detector_open(kVadAggressiveness, hf.vad); !s)
        return hands_free_failed(hf, s.message);
      hf.cutter = cutter_start(options.bounds);
      hf.gate = SelfSpeechGate{options.hold_off_s};
      hf.active = true;
      hf.after_capture = true;  // a device still open holds audio from before
    }
    if (!mic_open) {
      if (Status s = open_mic(); !s) return hands_free_failed(hf, s.message);
      cutter_reset(hf.cutter);
    } else if (hf.after_capture) {
      // What queued while a capture had the device was the capture's.
      discard_queued();
      cutter_reset(hf.cutter);
    }
    hf.after_capture = false;
    Pcm16 chunk;
    if (Status s = read(chunk, kVoiceChunk); !s) return hands_free_failed(hf, s.message);
    const double t = now();
    bool time_up = false, show_level = false;
    Wakefulness wakefulness;
    std::uint64_t at_epoch;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (state.wakefulness == Wakefulness::Awake && state.times_out && t >= state.awake_until &&
          !time_up_sent)
        time_up = time_up_sent = true;
      level = chunk_energy(chunk) / 32768.0;
      if (state.wakefulness != Wakefulness::Off && t - level_shown >= kLevelEvery) {
        level_shown = t;
        show_level = true;
      }
      wakefulness = state.wakefulness;
      at_epoch = epoch;
    }
    if (time_up) post({HandsFreeEvent::TimeUp, {}});
    if (show_level && !time_up && seams.wake) seams.wake();
    const bool own_sound = seams.own_sound && seams.own_sound();
    // With the echo cancelled, MERU's own sound need not be shut out: what
    // is left of it is told apart from a voice by how much was taken away.
    const bool cancelled = canceller && echo_canceller_cancels(*canceller);
    const bool heard_over_meru = hf.over_meru && hf.cutter.in_utterance;
    if (!gate_passes(hf.gate, own_sound, t) && !cancelled && !heard_over_meru) {
      cutter_reset(hf.cutter);
      return;
    }
    for (std::size_t f = 0; f < kVoiceChunk; f += kVadFrame) {
      const std::int16_t* frame = chunk.data() + f;
      bool voiced = frame_has_voice(*hf.vad, frame);
      // MERU's residue opens no utterance; once one is open (the user spoke
      // over MERU and stopped it), the detector alone says where it ends.
      if (voiced && cancelled && !hf.cutter.in_utterance &&
          echo_canceller_only_echo(*canceller, f, kVadFrame))
        voiced = false;
      const bool was_in_utterance = hf.cutter.in_utterance;
      const CutStep step = cutter_feed(hf.cutter, frame, voiced);
      if (!was_in_utterance && hf.cutter.in_utterance) hf.over_meru = cancelled;
      // Awake, speech begun over MERU's stops it; asleep, the room's talk
      // does not.
      if (!was_in_utterance && hf.cutter.in_utterance && own_sound && cancelled &&
          wakefulness == Wakefulness::Awake && seams.barge_in)
        seams.barge_in();
      if (step != CutStep::Utterance) continue;
      Pcm16 utterance = cutter_take(hf.cutter);
      const double seconds = chunk_seconds(utterance.size());
      // A wake phrase is short; asleep, a long utterance is the room talking.
      if (wakefulness == Wakefulness::Asleep && seconds > options.asleep_longest_s + 1e-9) continue;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (epoch != at_epoch) return;  // listening went off meanwhile
        std::erase_if(
            events, [](const HandsFreeEvent& e) { return e.kind == HandsFreeEvent::Recognising; });
        events.push_back({HandsFreeEvent::Recognising, {}});
      }
      if (seams.wake) seams.wake();
      submit({std::move(utterance), nullptr, nullptr, at_epoch, {}});
    }
  }
};

std::shared_ptr<VoiceInput> voice_input_start(VoiceInputSeams seams,
                                              const HandsFreeOptions& options) {
  auto v = std::make_shared<VoiceInput>();
  v->seams = std::move(seams);
  v->options = options;
  // No canceller in this build: the gate alone, as without a reference.
  if (v->seams.playback && !echo_canceller_open(v->seams.playback, v->canceller))
    v->canceller.reset();
  VoiceInput* raw = v.get();
  v->recogniser.emplace();
  v->recogniser->start([raw](std::stop_token stop) { raw->recognise_jobs(stop); },
                       [raw] { raw->wake_recogniser(); });
  v->owner.emplace();
  v->owner->start([raw](std::stop_token stop) { raw->own(stop); }, [raw] { raw->wake_owner(); });
  return v;
}

void voice_input_start(AppState& st) {
  st.voice_input.reset();  // the earlier one ends before the new one opens the device
  VoiceInputSeams seams;
  seams.mic = st.mic;
  seams.recognize = st.recognize;
  seams.speculate = st.recognize_speculatively;
  seams.secret = st.settings.recognition_api_key;
  if (std::shared_ptr<SoundOutput> out = st.sound)
    seams.own_sound = [out] { return sound_output_playing(*out); };
  else
    seams.own_sound = own_sound_playing;
  if (st.settings.barge_in && st.playback) {
    seams.playback = st.playback;
    seams.barge_in = [playback = st.playback] { playback_cut(*playback); };
  }
  seams.wake = st.wake_loop;
  HandsFreeOptions options;
  options.hold_off_s = st.settings.hold_off_s;
  options.awake_s = st.settings.awake_s;
  st.voice_input = voice_input_start(std::move(seams), options);
}

void voice_input_stop(VoiceInput& v) { v.stop(); }

Heard voice_input_capture(VoiceInput& v, const CaptureRequest& request,
                          const ListenProgress& progress) {
  auto run = std::make_shared<CaptureRun>();
  run->request = request;
  {
    std::lock_guard<std::mutex> lock(v.mutex);
    if (v.owner_ended) return kStopped;
    v.captures.push_back(run);
  }
  v.changed.notify_all();
  const auto tell = [](const std::function<void()>& f) {
    if (f) f();
  };
  const auto tell_value = [](const std::function<void(double)>& f, double value) {
    if (f && value >= 0) f(value);
  };
  bool cancelled = false;
  for (;;) {
    const bool look = progress.stop_asked && !cancelled;
    std::optional<CaptureEvent> got =
        run->next(look ? std::optional(kStopLookSeconds) : std::nullopt);
    if (look && (!got || got->kind != CaptureEvent::Done) && progress.stop_asked()) {
      cancelled = true;
      v.cancel_capture(run);
    }
    if (!got) continue;
    CaptureEvent e = std::move(*got);
    // Once stopped, only the end is awaited (it comes within a read).
    if (cancelled && e.kind != CaptureEvent::Done) continue;
    switch (e.kind) {
      case CaptureEvent::Calibrating:
        tell(progress.calibrating);
        break;
      case CaptureEvent::Calibrated:
        tell(progress.calibrated);
        {
          std::lock_guard<std::mutex> lock(run->mutex);
          run->go = true;
        }
        run->changed.notify_all();
        break;
      case CaptureEvent::Listening:
        tell(progress.listening);
        tell_value(progress.seconds_left, e.seconds_left);
        break;
      case CaptureEvent::Chunk:
        tell_value(progress.level, e.level);
        tell_value(progress.seconds_left, e.seconds_left);
        break;
      case CaptureEvent::Recognising:
        tell(progress.recognising);
        break;
      case CaptureEvent::Done:
        return cancelled ? kStopped : e.heard;
    }
  }
}

Status hands_free_start(VoiceInput& v, const HandsFreeState& initial) {
  if (!v.seams.mic.open || !v.seams.mic.read) return Status::Error(kNoMicrophone);
  std::lock_guard<std::mutex> lock(v.mutex);
  const bool capturing = v.state.capturing;
  if (v.state.wakefulness == Wakefulness::Off) ++v.session;
  v.state = initial;
  v.state.capturing = capturing;
  v.time_up_sent = false;
  v.changed.notify_all();
  return Status::Ok();
}

HandsFreeState hands_free_input(VoiceInput& v, HandsFreeInput in) {
  std::lock_guard<std::mutex> lock(v.mutex);
  const HandsFreeState before = v.state;
  v.apply_locked(in);
  return before;
}

HandsFreeState hands_free_state(VoiceInput& v) {
  std::lock_guard<std::mutex> lock(v.mutex);
  return v.state;
}

double hands_free_now(VoiceInput& v) { return v.now(); }

std::vector<HandsFreeEvent> hands_free_take(VoiceInput& v) {
  std::lock_guard<std::mutex> lock(v.mutex);
  std::vector<HandsFreeEvent> out;
  out.swap(v.events);
  return out;
}

double hands_free_level(VoiceInput& v) {
  std::lock_guard<std::mutex> lock(v.mutex);
  return v.level;
}

void hands_free_note_spoken(VoiceInput& v, const std::string& sentence) {
  std::lock_guard<std::mutex> lock(v.mutex);
  const double t = v.now();
  while (!v.spoken.empty() && t - v.spoken.front().at > v.options.echo_s) v.spoken.pop_front();
  if (!v.spoken.empty() && v.spoken.back().sentence == sentence)
    v.spoken.back().at = t;
  else
    v.spoken.push_back({sentence, t});
}

bool hands_free_heard_itself(VoiceInput& v, const std::string& text,
                             const std::function<std::string(const std::string&)>& tidy) {
  std::lock_guard<std::mutex> lock(v.mutex);
  const std::string heard = tidy(text);
  if (heard.empty()) return false;
  const double t = v.now();
  for (const Spoken& s : v.spoken) {
    if (t - s.at > v.options.echo_s) continue;
    const std::string said = tidy(s.sentence);
    // A sentence that tidies to nothing (say ！) is in every text.
    if (said.empty()) continue;
    if (said.find(heard) != std::string::npos || heard.find(said) != std::string::npos) return true;
  }
  return false;
}
