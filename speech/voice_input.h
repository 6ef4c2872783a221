#pragma once
// The voice input: the one owner of the microphone. Its thread reads the
// device whenever something listens and closes it when nothing does. Two
// kinds of request listen:
//   - a capture (push-to-talk: Space, B, G08, the capture verbs): one
//     utterance, cut by its loudness (energy_cutter.h) or by the voice
//     detector (utterance_cutter.h), within its bounds; the caller blocks
//     until it is heard, and sees each phase on its own thread as it comes;
//   - hands-free listening, the standing request while it is not off: the
//     stream is cut into utterances by the voice detector, without MERU's own
//     sound, and what was heard waits for the main loop (hands_free_take),
//     which it wakes.
// Every recording goes to one recogniser thread, one at a time (a
// recogniser is not made for overlapping calls), so the microphone is read
// on while a recording is recognised, and comes back as one Heard
// (heard_from: the one clean-up and verdict).
//
// A capture preempts hands-free listening: it starts within one read
// (60 ms) whatever hands-free was doing, even recognising (that recognition
// is stopped: its answer would be forgotten anyway); hands-free cuts
// nothing while it runs; afterwards what the device queued meanwhile is
// dropped and the cutter starts afresh. Hands-free's utterances that the
// main loop has not taken when the capture begins, queued, in recognition
// or answered, are forgotten: an answer never runs in the middle of a
// capture, nor after it as if it were new.
//
// It never logs, speaks or runs anything. Stopping it (voice_input_stop, or
// its destructor) ends both threads: a capture that holds the microphone
// ends with Stopped, the device is closed. A stop request of the program
// (base/stop_request.h) ends a capture with Stopped too.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "core/speech_seams.h"
#include "speech/capture_cutter.h"
#include "speech/energy_cutter.h"
#include "speech/hands_free_state.h"
#include "speech/heard.h"
#include "speech/utterance_cutter.h"

struct AppState;
struct PlaybackReference;

// Why nothing can listen on a system without a recording device.
inline constexpr const char* kNoMicrophone = "microphone: unsupported on this system";

struct VoiceInputSeams {
  Microphone mic;         // the recording device; only the voice input's thread calls it
  RecognizeFn recognize;  // called on the recogniser thread, one recording at a time
  // A recognition costs nothing (local): a capture's phrase may go to the
  // recogniser before its pause has settled that it is over.
  bool speculate = false;
  std::string secret;  // the API key: heard_from scrubs it from every text
  // True while MERU's own sound plays: from the moment a sound is handed to
  // the mixer until the mixer has mixed its last sample (speaker.h's
  // own_sound_playing). Asked every hands-free read.
  std::function<bool()> own_sound;
  // What MERU plays (playback_reference.h): with it, the microphone's input
  // is echo-cancelled, and hands-free listens on while MERU's sound plays;
  // an utterance begun over MERU's speech, awake, stops it (barge_in).
  // None: the self-speech gate alone.
  std::shared_ptr<PlaybackReference> playback;
  std::function<void()> barge_in;  // stops MERU's playback; the owner thread calls it
  std::function<void()> wake;      // wakes the main loop: hands-free has news; any thread
  std::function<double()> now;     // steady clock in seconds; empty: the real one
};

struct HandsFreeOptions {
  double hold_off_s = 0.4;      // after own sound ends, before listening again
  double asleep_longest_s = 3;  // asleep, longer utterances are not recognised
  double awake_s = 30;          // listening.awake_s
  double echo_s = 5;            // what MERU said this long ago still counts as its own
  CutterBounds bounds;
};

struct VoiceInput;

// Starts the two threads; nothing listens yet.
std::shared_ptr<VoiceInput> voice_input_start(VoiceInputSeams seams,
                                              const HandsFreeOptions& options);
// Makes st.voice_input from st.mic, st.recognize, st.recognize_speculatively,
// the API key, the speaker's own_sound_playing, st.playback (with
// listening.barge_in), st.wake_loop and the listening settings (start-up; tests, once their seams
// are in place). An earlier one is stopped first.
void voice_input_start(AppState& st);
// Ends both threads: a capture that holds the microphone returns Stopped,
// a recognition in flight is stopped (RecognizeFn's stop) and one queued is
// answered Stopped, the device is closed. Safe to call twice; the
// destructor calls it.
void voice_input_stop(VoiceInput& v);

// --- captures ---

struct CaptureRequest {
  Cutter cutter = Cutter::Energy;
  // Audio seconds: the wait for speech to begin and the longest phrase (0:
  // no bound), the quiet that ends it (Energy; the voice detector ends an
  // utterance after its own hang-over).
  EnergyBounds bounds;
  // Measure the room for kCalibrationSeconds first; then the caller's
  // `calibrated` runs before listening begins (the timed capture's start
  // tone), and what the microphone heard meanwhile is dropped.
  bool calibrate = false;
};

// Each phase of a capture as it begins, on the capture's (the calling)
// thread, in this order. Every member may be empty.
struct ListenProgress {
  std::function<void()> calibrating;        // the microphone is open; the room's noise is measured
  std::function<void()> calibrated;         // measured: listening begins once this returns
  std::function<void()> listening;          // the microphone waits for the phrase now
  std::function<void(double level)> level;  // each chunk's loudness, 0 to 1 (RMS)
  std::function<void(double seconds)> seconds_left;  // a wait bound: until it gives up
  std::function<void()> recognising;  // the recording went to the recognition service
  // Asked about ten times a second while the capture waits, whatever its
  // phase: true stops it (Stopped) within a read, and its recognition with
  // it (a closed window, Escape). Empty: only the voice input's stop ends it.
  std::function<bool()> stop_asked;
};

// Listens for one utterance and has it recognised; blocks until then. Text
// (heard_from), NoSpeech (the wait bound passed), Unintelligible,
// ServiceFailed, MicFailed (open or reading) or Stopped. A microphone that
// nothing else listens to is closed before the recognition ends.
Heard voice_input_capture(VoiceInput& v, const CaptureRequest& request,
                          const ListenProgress& progress = {});

// --- hands-free listening ---

// What hands-free listening has for the main loop, oldest first.
struct HandsFreeEvent {
  enum Kind {
    Recognising,  // an utterance went to the recogniser
    Result,       // heard: what it was; MicFailed: the device failed, listening is off now
    TimeUp,       // the awake time ran out: the main loop steps Tick
  } kind = Result;
  Heard heard;
  double at = 0;  // Result: when the answer came, on the voice input's clock (seconds)
};

// Starts listening in `initial` (not Off). Fails at once when there is no
// microphone at all; a device that does not open comes as a MicFailed
// event, and listening is off then.
Status hands_free_start(VoiceInput& v, const HandsFreeState& initial);
// Applies one input to the state; returns the state before it. Off forgets
// what was not taken yet and stops its recognition in flight. Main thread.
HandsFreeState hands_free_input(VoiceInput& v, HandsFreeInput in);
HandsFreeState hands_free_state(VoiceInput& v);
// The voice input's clock (seconds), for the state listening starts in.
double hands_free_now(VoiceInput& v);
// Everything heard since the last call. Of the answers, only the newest
// waits (and a microphone's failure): what was said while a command ran
// does not run one after another once it ends.
std::vector<HandsFreeEvent> hands_free_take(VoiceInput& v);
// The loudness of the last chunk heard, 0 to 1 (RMS over full scale).
double hands_free_level(VoiceInput& v);

// MERU says `sentence` now (called as speech starts and as it ends).
void hands_free_note_spoken(VoiceInput& v, const std::string& sentence);
// Whether `text` repeats something MERU said within echo_s (either holds
// the other once both are tidied as phrase matching tidies them).
bool hands_free_heard_itself(VoiceInput& v, const std::string& text,
                             const std::function<std::string(const std::string&)>& tidy);
