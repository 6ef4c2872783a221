#pragma once
// The hands-free listener: while listening is not off, one thread owns the
// microphone (opened once), drops what MERU itself plays, cuts the stream
// into utterances with the voice detector, has each recognised and hands
// the result to the main loop through its wake, as the link watcher does
// with tokens. It never logs, speaks or runs anything: the main loop takes
// what it heard (hands_free_take) and decides.
//
// A push-to-talk capture borrows the thread's microphone through
// hands_free_lent_microphone: while the capture has it, the thread reads
// nothing; when the capture closes it, the thread forgets what queued
// meanwhile and listens on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "core/speech_seams.h"
#include "speech/hands_free_state.h"
#include "speech/utterance_cutter.h"

struct HandsFreeSeams {
  Microphone mic;         // the recording device; the thread opens it once
  RecognizeFn recognize;  // called on the thread, one utterance at a time
  // True while MERU's own sound plays: from the moment a sound is handed to
  // the mixer until the mixer has mixed its last sample (speaker.h's
  // own_sound_playing). Called on the thread, every chunk.
  std::function<bool()> own_sound;
  std::function<void()> wake;   // wakes the main loop; any thread
  std::function<double()> now;  // steady clock in seconds; empty: the real one
};

struct HandsFreeOptions {
  double hold_off_s = 0.4;      // after own sound ends, before listening again
  double asleep_longest_s = 3;  // asleep, longer utterances are not recognised
  double awake_s = 30;          // listening.awake_s
  double echo_s = 5;            // what MERU said this long ago still counts as its own
  CutterBounds bounds;
};

// What the thread heard or noticed, oldest first.
struct HandsFreeEvent {
  enum Kind {
    Recognising,  // an utterance went to the recogniser
    Heard,        // recognition: what it made of the utterance; seconds: its length
    TimeUp,       // the awake time ran out: the main loop steps Tick
    MicFailed,    // text: why the microphone failed; the thread has ended
  } kind = Heard;
  Recognition recognition;
  double seconds = 0;
  std::string text;
};

struct HandsFree;

// Starts the thread in state `initial` (not Off).
Status hands_free_start(HandsFreeSeams seams, const HandsFreeOptions& options,
                        const HandsFreeState& initial, std::shared_ptr<HandsFree>& out);
// Stops the thread (within half a second), closes the microphone.
void hands_free_stop(HandsFree& h);

// Applies one input to the state; returns the state before it. Main thread.
HandsFreeState hands_free_input(HandsFree& h, HandsFreeInput in);
HandsFreeState hands_free_state(HandsFree& h);
// Everything heard since the last call.
std::vector<HandsFreeEvent> hands_free_take(HandsFree& h);
// The loudness of the last chunk heard, 0 to 1 (RMS over full scale).
double hands_free_level(HandsFree& h);

// The recording device the listener was started with.
Microphone hands_free_device(HandsFree& h);
// The listener's clock (steady seconds), for the state it starts in.
double hands_free_clock();

// A Microphone for the push-to-talk captures: open borrows the thread's
// device (CaptureBegins), close gives it back (CaptureEnds).
Microphone hands_free_lent_microphone(const std::shared_ptr<HandsFree>& h);

// Whisper's belief in no speech above which a text is taken for noise.
constexpr float kNoSpeechBelief = 0.6f;

// Whether `text` (cleaned, in Traditional characters) is one of the lines
// whisper is known to invent for Chinese on silence and noise: the subtitle
// credits and the calls to like and subscribe of its training videos.
bool invented_by_whisper(const std::string& text);

// MERU says `sentence` now (called as speech starts and as it ends).
void hands_free_note_spoken(HandsFree& h, const std::string& sentence);
// Whether `text` repeats something MERU said within echo_s (either holds
// the other once both are tidied as phrase matching tidies them).
bool hands_free_heard_itself(HandsFree& h, const std::string& text,
                             const std::function<std::string(const std::string&)>& tidy);
