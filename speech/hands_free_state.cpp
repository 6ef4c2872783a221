/*
 * Each step takes the state by value and returns the next one, so the caller must store the
 * result. Awake time runs out only when a Tick is fed in. Capturing is kept apart from
 * wakefulness, so a capture pauses listening without losing the mode. The self-speech gate shares
 * none of this and updates its own record.
 */
#include "speech/hands_free_state.h"

namespace {

HandsFreeState awake(HandsFreeState s, double now, double awake_s, bool times_out) {
  s.wakefulness = Wakefulness::Awake;
  s.awake_until = now + awake_s;
  s.times_out = times_out;
  return s;
}

HandsFreeState asleep(HandsFreeState s) {
  s.wakefulness = Wakefulness::Asleep;
  // Ends the "always" exemption: the next wake gets a time limit.
  s.times_out = true;
  return s;
}

}  // namespace

HandsFreeState hands_free_begin(ListenMode mode, double now, double awake_s) {
  HandsFreeState s;
  if (mode == ListenMode::Wake) return asleep(s);
  if (mode == ListenMode::Always) return awake(s, now, awake_s, false);
  return s;
}

HandsFreeState hands_free_step(HandsFreeState s, HandsFreeInput in, double now, double awake_s) {
  using I = HandsFreeInput;
  switch (in) {
    case I::WakePhrase:
      // Off, nothing listens for phrases: only the verb turns listening on.
      if (s.wakefulness == Wakefulness::Off) return s;
      [[fallthrough]];
    case I::VerbWake:
      // A wake while awake starts the awake time again; "always" awake
      // stays awake for good.
      return awake(s, now, awake_s, !(s.wakefulness == Wakefulness::Awake && !s.times_out));
    case I::SleepPhrase:
    case I::VerbSleep:
      return s.wakefulness == Wakefulness::Off ? s : asleep(s);
    case I::Command:
      // Without a time limit this deadline is stored but Tick ignores it.
      if (s.wakefulness == Wakefulness::Awake) s.awake_until = now + awake_s;
      return s;
    case I::Tick:
      if (s.wakefulness == Wakefulness::Awake && s.times_out && now >= s.awake_until)
        return asleep(s);
      return s;
    case I::VerbOff:
      s.wakefulness = Wakefulness::Off;
      return s;
    case I::VerbToggle:
      if (s.wakefulness == Wakefulness::Off) return awake(s, now, awake_s, true);
      s.wakefulness = Wakefulness::Off;
      return s;
    case I::CaptureBegins:
      s.capturing = true;
      return s;
    case I::CaptureEnds:
      s.capturing = false;
      // Counts as a command, so with awake_s 30 a capture ending at 125 keeps it awake until 155;
      // asleep or off stays so.
      return hands_free_step(s, I::Command, now, awake_s);
  }
  return s;
}

bool hands_free_listens(const HandsFreeState& s) {
  return s.wakefulness != Wakefulness::Off && !s.capturing;
}

bool gate_passes(SelfSpeechGate& g, bool own_sound, double now) {
  if (own_sound) {
    // Refreshed on every call during sound, so the hold-off counts from the last one: 10.0 with
    // 0.4 passes from 10.4.
    g.last_sound = now;
    return false;
  }
  return now - g.last_sound >= g.hold_off_s;
}
