#include "commands/listening.h"

#include "base/console_text.h"
#include "base/log.h"
#include "commands/desktop_steps.h"
#include "commands/phrase_runner.h"
#include "commands/phrase_text.h"
#include "commands/voice.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/heard.h"
#include "speech/voice_input.h"

namespace {

// Wake rises, sleep falls: two short notes each, unlike the chime and the
// capture's start tone, so the user hears the change without looking.
struct Note {
  int hz, ms;
};
constexpr Note kWakeNotes[] = {{660, 90}, {990, 120}};
constexpr Note kSleepNotes[] = {{990, 90}, {660, 120}};

void play_notes(AppState& st, const Note (&notes)[2]) {
  for (const Note& n : notes) play_tone(st, n.hz, n.ms);
}

// The sentence shown while asleep names the first wake phrase.
std::string first_wake_phrase(const AppState& st) {
  return st.settings.wake_phrases.empty() ? std::string() : st.settings.wake_phrases.front();
}

// One line, one tone and the status row for a change of state.
void announce(AppState& st, Wakefulness before, Wakefulness after) {
  if (before == after) return;
  switch (after) {
    case Wakefulness::Awake:
      log_line("聆聽：醒著");
      report_activity(st, {Activity::Kind::HandsFreeAwake});
      play_notes(st, kWakeNotes);
      break;
    case Wakefulness::Asleep:
      log_line("聆聽：休眠");
      report_activity(st, {Activity::Kind::HandsFreeAsleep, first_wake_phrase(st)});
      play_notes(st, kSleepNotes);
      break;
    case Wakefulness::Off:
      log_line("聆聽：關閉");
      report_activity(st, {Activity::Kind::HandsFreeOff});
      break;
  }
}

Wakefulness wakefulness(const AppState& st) {
  return st.voice_input ? hands_free_state(*st.voice_input).wakefulness : Wakefulness::Off;
}

// The voice input's clock, for the state listening starts in.
double clock_now(const AppState& st) {
  return st.voice_input ? hands_free_now(*st.voice_input) : 0;
}

void mic_failed(AppState& st, const std::string& why) {
  log_mic_failure(why);
  report_activity(st, {Activity::Kind::MicrophoneError, why});
}

// Listening with no service that could recognise a word would only fill the
// window with service errors: the user is told what to do instead.
Wakefulness start_listening(AppState& st, const HandsFreeState& initial) {
  if (!voice_set_up(st)) return Wakefulness::Off;
  const Status s =
      st.voice_input ? hands_free_start(*st.voice_input, initial) : Status::Error(kNoMicrophone);
  if (!s) {
    mic_failed(st, shown(s.message));
    return Wakefulness::Off;
  }
  return initial.wakefulness;
}

// What was heard this long before the main loop could take it (a command
// ran meanwhile) is not run: the moment it was meant for has passed.
constexpr double kStaleHeardSeconds = 5;

bool stale(AppState& st, const HandsFreeEvent& e) {
  if (e.heard.kind != Heard::Kind::Text) return false;
  const double age = hands_free_now(*st.voice_input) - e.at;
  if (age <= kStaleHeardSeconds) return false;
  log_line("過時，不執行：" + e.heard.text + "（" + std::to_string(static_cast<int>(age)) +
           " 秒前聽到）");
  return true;
}

void step(AppState& st, HandsFreeInput in) {
  if (!st.voice_input) return;
  const Wakefulness before = hands_free_input(*st.voice_input, in).wakefulness;
  announce(st, before, wakefulness(st));
}

}  // namespace

void listening_heard(AppState& st, const Heard& heard) {
  if (!st.voice_input) return;
  VoiceInput& v = *st.voice_input;
  if (heard.kind == Heard::Kind::MicFailed) {
    // The voice input has switched listening off.
    mic_failed(st, heard.text);
    announce(st, Wakefulness::Asleep, Wakefulness::Off);
    return;
  }
  // A row that ran before may have switched listening off.
  const Wakefulness now = wakefulness(st);
  if (now == Wakefulness::Off) return;
  if (heard.kind == Heard::Kind::ServiceFailed) {
    report_activity(st, {Activity::Kind::ServiceError, heard.text});
    return;
  }
  const std::string text = heard.kind == Heard::Kind::Text ? heard.text : std::string();
  // Nothing said, and MERU's own words handed back by the room, are nothing.
  if (text.empty() || hands_free_heard_itself(v, text, normalize_phrase)) {
    report_activity(st, {now == Wakefulness::Awake ? Activity::Kind::HandsFreeAwake
                                                   : Activity::Kind::HandsFreeAsleep,
                         now == Wakefulness::Awake ? std::string() : first_wake_phrase(st)});
    return;
  }
  if (phrase_in(st, st.settings.wake_phrases, text)) {
    report_activity(st, {Activity::Kind::Heard, text});
    step(st, HandsFreeInput::WakePhrase);
    return;
  }
  // Asleep, only a wake phrase counts; what else was heard is shown a
  // moment, as a sign of life, and never logged.
  if (now != Wakefulness::Awake) {
    report_activity(st, {Activity::Kind::HandsFreeAsleep, first_wake_phrase(st)});
    report_activity(st, {Activity::Kind::HeardAsleep, text});
    return;
  }
  report_activity(st, {Activity::Kind::Heard, text});
  if (phrase_in(st, st.settings.sleep_phrases, text)) {
    step(st, HandsFreeInput::SleepPhrase);
    return;
  }
  if (run_phrase_commands(st, text) > 0)
    step(st, HandsFreeInput::Command);
  else
    log_line("聽到：" + text);
  report_activity(st, {Activity::Kind::HandsFreeAwake});
}

void listening_begin(AppState& st) {
  const ListenMode mode = st.settings.listening_mode;
  if (mode == ListenMode::Off) return;
  const HandsFreeState initial = hands_free_begin(mode, clock_now(st), st.settings.awake_s);
  announce(st, Wakefulness::Off, start_listening(st, initial));
}

void listening_switch(AppState& st, HandsFreeInput in) {
  if (wakefulness(st) == Wakefulness::Off) {
    // Off: only waking or toggling starts listening, awake.
    if (in != HandsFreeInput::VerbWake && in != HandsFreeInput::VerbToggle) return;
    const HandsFreeState initial =
        hands_free_step({}, HandsFreeInput::VerbWake, clock_now(st), st.settings.awake_s);
    announce(st, Wakefulness::Off, start_listening(st, initial));
    return;
  }
  step(st, in);
}

void run_hands_free(AppState& st) {
  if (!st.voice_input) return;
  for (const HandsFreeEvent& e : hands_free_take(*st.voice_input)) {
    switch (e.kind) {
      case HandsFreeEvent::Recognising:
        // A row that ran before may have switched listening off.
        if (wakefulness(st) != Wakefulness::Off) report_activity(st, {Activity::Kind::Recognising});
        break;
      case HandsFreeEvent::Result:
        if (!stale(st, e)) on_heard(st, e.heard, HeardHow::HandsFree);
        break;
      case HandsFreeEvent::TimeUp:
        step(st, HandsFreeInput::Tick);
        break;
    }
  }
  if (wakefulness(st) != Wakefulness::Off) {
    Activity a{Activity::Kind::InputLevel};
    a.level = hands_free_level(*st.voice_input);
    report_activity(st, a);
  }
}

void listening_end(AppState& st) {
  if (st.voice_input) voice_input_stop(*st.voice_input);
}
