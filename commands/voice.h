#pragma once
// What becomes of what was heard: on_heard, the one entry for every way of
// listening (what the user sees and hears, what is done with the text, what
// the phrase table is given), and the two captures as the commands run them.
#include <chrono>
#include <optional>
#include <string>

#include "speech/heard.h"
#include "speech/microphone.h"
#include "speech/recognition_service.h"

struct AppState;

// The no-speech marker: the timed capture recorded nothing usable. It
// matches no phrase.
inline constexpr const char* kNoSpeech = "---無語音";

// How a text was heard, which says what becomes of it.
enum class HeardHow {
  // The timed capture (Space, remote "G08", timed_capture steps) dictates:
  // it logs 辨識結果：TEXT, speaks the text back, copies it to the clipboard
  // and pastes it into the focused window 0.5 s later; then the phrase rows
  // run on it. Nothing said logs 無法辨識語音, a failed service its error;
  // no speech, a microphone failure or a stop give the no-speech marker.
  TimedCapture,
  // The free listen (B key, free_listen steps) dictates too: it logs the
  // text and speaks it back, the phrase rows run on it, then it is copied
  // and pasted. Nothing said logs x, a failed service No response : ….
  FreeListen,
  // Hands-free listening never dictates: a wake or sleep phrase switches,
  // awake a text runs its rows or is only shown and logged as 聽到：TEXT;
  // nothing said, MERU's own words and, asleep, anything but a wake phrase
  // are nothing. A microphone that failed ends listening.
  HandsFree,
};

// The one entry for what was heard: the status area shows it (so it reads
// the same whatever listened), and it is logged, spoken back, copied,
// pasted and run as `how` says. Returns the text the phrase table was
// given (for the timed capture the no-speech marker when nothing was
// recorded), or nothing.
std::optional<std::string> on_heard(AppState& st, const Heard& heard, HeardHow how);

// The timed capture of `seconds`, reported phase by phase (console lines,
// the status area), and what it heard (on_heard).
std::optional<std::string> timed_capture_command(AppState& st, int seconds);

// The free listen, reported phase by phase, and what it heard (on_heard).
std::optional<std::string> free_listen_command(AppState& st);

// The one line of a microphone that failed, for a capture and hands-free
// listening alike; `why` is safe to show.
void log_mic_failure(const std::string& why);
// The one line of each change of the recording device (speech/microphone.h).
void log_mic_news(const MicNews& news);

// With no service that could recognise it, a capture (or hands-free
// listening) answers at once with what to do instead of recording for
// nothing: a line, the status area and the sentence spoken. True when it
// may listen.
bool voice_set_up(AppState& st);

// The main loop's look at a recognition service that needs something first
// (a model installed while MERU runs): every few seconds while the window
// asks for it, whether it is there now; once it is, the 聆聽 row names
// what listens at once, without waiting for a capture.
class VoiceSetupWatch {
 public:
  // `choice` as start-up reported it; with until_model the watch also looks
  // for the model while another service works.
  explicit VoiceSetupWatch(const ServiceChoice& choice)
      : until_model_(choice.until_model), shown_(choice.ready) {}
  // For the main loop's timer: milliseconds until the next look, -1 once
  // nothing can change any more.
  int tick(AppState& st);

 private:
  bool until_model_;                            // "auto" waits for a model
  std::string shown_;                           // what the 聆聽 row names now
  std::chrono::steady_clock::time_point next_;  // the next look
  bool done_ = false;                           // nothing left to look for
};
