#pragma once
// The two captures as the commands run them: what the user sees and hears
// while MERU listens (console lines, the status area), what is done with
// the text (echo, clipboard, paste), and what the phrase table is given.
#include <optional>
#include <string>

#include "speech/heard.h"

struct AppState;

// The no-speech marker: the timed capture recorded nothing usable. It
// matches no phrase.
inline constexpr const char* kNoSpeech = "---無語音";

// The timed capture of `seconds` (Space key, remote "G08", timed_capture
// steps): logs and reports each phase; a recognised text is logged, spoken
// back, copied to the clipboard and pasted into the focused window 0.5 s
// later. Returns the text, the no-speech marker when nothing was recorded
// (silence, a microphone failure, a stop request) or nothing when the
// service gave no text.
std::optional<std::string> timed_capture_command(AppState& st, int seconds);

// The free listen (B key, free_listen steps): logs and reports each phase;
// a recognised text is logged and spoken back. Returns the text, or nothing
// (also for an empty text). The clipboard is the caller's.
std::optional<std::string> free_listen_command(AppState& st);

// Shows in the status area what `heard` is: the text, the service's or the
// microphone's failure, no speech. A listener of any kind reports through
// this, so the area reads the same whatever listened.
void report_heard(const AppState& st, const Heard& heard);

// With no service that could recognise it, a capture (or the hands-free
// listener) answers at once with what to do instead of recording for
// nothing: a line, the status area and the sentence spoken. True when it
// may listen.
bool voice_set_up(AppState& st);
