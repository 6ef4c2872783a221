#pragma once
// Hands-free listening's state and the self-speech gate: pure values and
// steps on a clock the caller passes in (seconds of any steady clock), so
// tests drive them on a fake one. The voice input (voice_input.h) holds the
// state and reads the microphone for it while hands_free_listens says so.
#include "core/choices.h"  // ListenMode, the listening.mode setting

enum class Wakefulness {
  Off,     // the microphone is closed between captures
  Asleep,  // listening for a wake phrase only
  Awake,   // listening for commands
};

struct HandsFreeState {
  Wakefulness wakefulness = Wakefulness::Off;
  double awake_until = 0;  // clock seconds; Awake ends here unless a command comes
  bool times_out = true;   // false in "always" until a sleep phrase: awake for good
  bool capturing = false;  // a push-to-talk capture has the microphone
};

enum class HandsFreeInput {
  WakePhrase,     // a wake phrase was heard (asleep or awake)
  SleepPhrase,    // a sleep phrase was heard
  Command,        // a heard text ran a row, or a capture ended
  Tick,           // time passes
  VerbWake,       // "listening wake"
  VerbSleep,      // "listening sleep"
  VerbOff,        // "listening off"
  VerbToggle,     // "listening toggle": off turns awake, anything else off
  CaptureBegins,  // a push-to-talk capture takes the microphone
  CaptureEnds,    // and gives it back
};

// The state at start-up for the mode.
HandsFreeState hands_free_begin(ListenMode mode, double now, double awake_s);
// One step; `awake_s` is listening.awake_s.
HandsFreeState hands_free_step(HandsFreeState s, HandsFreeInput in, double now, double awake_s);

// True when hands-free listening reads the microphone in this state.
bool hands_free_listens(const HandsFreeState& s);

// Drops microphone audio while MERU's own sound plays and for `hold_off_s`
// after the mixer has really finished it (what is still in the device's
// buffer and the room's echo come after the mixer's end).
struct SelfSpeechGate {
  double hold_off_s = 0.4;
  double last_sound = -1e300;  // clock seconds when own sound was last seen playing
};
// Whether audio heard at `now` may be listened to; `own_sound` says whether
// MERU's sound is playing at `now`.
bool gate_passes(SelfSpeechGate& g, bool own_sound, double now);
