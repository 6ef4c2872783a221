#include "commands/listening.h"

#include "base/console_text.h"
#include "base/log.h"
#include "commands/desktop_steps.h"
#include "commands/phrase_runner.h"
#include "commands/phrase_text.h"
#include "commands/voice.h"
#include "core/activity.h"
#include "core/state.h"
#include "speech/hands_free.h"
#include "speech/heard.h"
#include "speech/speaker.h"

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
void announce(AppState& st, Hearing before, Hearing after) {
  if (before == after) return;
  switch (after) {
    case Hearing::Awake:
      log_line("聆聽：醒著");
      report_activity(st, {Activity::Kind::HandsFreeAwake});
      play_notes(st, kWakeNotes);
      break;
    case Hearing::Asleep:
      log_line("聆聽：休眠");
      report_activity(st, {Activity::Kind::HandsFreeAsleep, first_wake_phrase(st)});
      play_notes(st, kSleepNotes);
      break;
    case Hearing::Off:
      log_line("聆聽：關閉");
      report_activity(st, {Activity::Kind::HandsFreeOff});
      break;
  }
}

// Ends the listener and gives the captures their own microphone back.
void stop_listener(AppState& st) {
  if (!st.hands_free) return;
  std::shared_ptr<HandsFree> h = std::move(st.hands_free);
  hands_free_stop(*h);
  st.mic = hands_free_device(*h);
}

// Listening with no service that could recognise a word would only fill the
// window with service errors: the user is told what to do instead.
Hearing start_listener(AppState& st, const HandsFreeState& initial) {
  if (!voice_set_up(st)) return Hearing::Off;
  HandsFreeSeams seams;
  seams.mic = st.mic;
  seams.recognize = st.recognize;
  seams.own_sound = own_sound_playing;
  seams.wake = st.wake_loop;
  HandsFreeOptions options;
  options.hold_off_s = st.settings.hold_off_s;
  options.awake_s = st.settings.awake_s;
  std::shared_ptr<HandsFree> h;
  if (Status s = hands_free_start(std::move(seams), options, initial, h); !s) {
    log_line("⚠️ 麦克风或录音出现未知错误: " + shown(s.message));
    report_activity(st, {Activity::Kind::MicrophoneError, shown(s.message)});
    return Hearing::Off;
  }
  st.hands_free = h;
  st.mic = hands_free_lent_microphone(h);
  return initial.hearing;
}

bool is_one_of(const AppState& st, const std::vector<std::string>& phrases,
               const std::string& text) {
  return phrase_in(st, phrases, text);
}

void step(AppState& st, HandsFreeInput in) {
  if (!st.hands_free) return;
  const Hearing before = hands_free_input(*st.hands_free, in).hearing;
  announce(st, before, hands_free_state(*st.hands_free).hearing);
}

// One recognised text while listening hands-free. It never dictates: a
// text that runs no row is only shown and logged, never spoken back,
// copied or pasted (a television must not type into the focused window).
void hear(AppState& st, const Recognition& answer) {
  if (!st.hands_free) return;
  HandsFree& h = *st.hands_free;
  const Heard heard = heard_from(answer, st.settings.recognition_api_key);
  if (heard.kind == Heard::Kind::ServiceFailed) {
    report_activity(st, {Activity::Kind::ServiceError, heard.text});
    return;
  }
  // Whisper doubting there was speech, or writing one of the lines it makes
  // up on noise, heard nothing.
  const bool words = heard.kind == Heard::Kind::Text && answer.no_speech <= kNoSpeechBelief &&
                     !invented_by_whisper(heard.text);
  const std::string text = words ? heard.text : std::string();
  const Hearing hearing = hands_free_state(h).hearing;
  // Noise, and MERU's own words handed back by the room, are nothing.
  if (text.empty() || hands_free_heard_itself(h, text, normalize_phrase)) {
    report_activity(st, {hearing == Hearing::Awake ? Activity::Kind::HandsFreeAwake
                                                   : Activity::Kind::HandsFreeAsleep,
                         hearing == Hearing::Awake ? std::string() : first_wake_phrase(st)});
    return;
  }
  if (is_one_of(st, st.settings.wake_phrases, text)) {
    report_activity(st, {Activity::Kind::Heard, text});
    step(st, HandsFreeInput::WakePhrase);
    return;
  }
  // Asleep, only a wake phrase counts.
  if (hearing != Hearing::Awake) {
    report_activity(st, {Activity::Kind::HandsFreeAsleep, first_wake_phrase(st)});
    return;
  }
  report_activity(st, {Activity::Kind::Heard, text});
  if (is_one_of(st, st.settings.sleep_phrases, text)) {
    step(st, HandsFreeInput::SleepPhrase);
    return;
  }
  if (run_phrase_commands(st, text) > 0)
    step(st, HandsFreeInput::Command);
  else
    log_line("聽到：" + text);
  report_activity(st, {Activity::Kind::HandsFreeAwake});
}

}  // namespace

void hear_answer(AppState& st, const Recognition& answer) { hear(st, answer); }

void listening_begin(AppState& st) {
  const ListenMode mode = st.settings.listening_mode;
  if (mode == ListenMode::Off) return;
  const HandsFreeState initial = hands_free_begin(mode, hands_free_clock(), st.settings.awake_s);
  announce(st, Hearing::Off, start_listener(st, initial));
}

void listening_switch(AppState& st, HandsFreeInput in) {
  if (!st.hands_free) {
    // Off: only waking or toggling starts the listener, awake.
    if (in != HandsFreeInput::VerbWake && in != HandsFreeInput::VerbToggle) return;
    const HandsFreeState initial =
        hands_free_step({}, HandsFreeInput::VerbWake, hands_free_clock(), st.settings.awake_s);
    announce(st, Hearing::Off, start_listener(st, initial));
    return;
  }
  const Hearing before = hands_free_input(*st.hands_free, in).hearing;
  const Hearing after = hands_free_state(*st.hands_free).hearing;
  if (after == Hearing::Off) stop_listener(st);
  announce(st, before, after);
}

void run_heard(AppState& st) {
  if (!st.hands_free) return;
  for (const HandsFreeEvent& e : hands_free_take(*st.hands_free)) {
    if (!st.hands_free) return;  // a row switched listening off
    switch (e.kind) {
      case HandsFreeEvent::Recognising:
        report_activity(st, {Activity::Kind::Recognising});
        break;
      case HandsFreeEvent::Heard:
        hear(st, e.recognition);
        break;
      case HandsFreeEvent::TimeUp:
        step(st, HandsFreeInput::Tick);
        break;
      case HandsFreeEvent::MicFailed:
        log_line("⚠️ 麦克风或录音出现未知错误: " + shown(e.text));
        report_activity(st, {Activity::Kind::MicrophoneError, shown(e.text)});
        stop_listener(st);
        announce(st, Hearing::Asleep, Hearing::Off);
        return;
    }
  }
  if (st.hands_free && hands_free_state(*st.hands_free).hearing == Hearing::Awake) {
    Activity a{Activity::Kind::InputLevel};
    a.level = hands_free_level(*st.hands_free);
    report_activity(st, a);
  }
}

void listening_end(AppState& st) { stop_listener(st); }
