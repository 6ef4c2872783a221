#pragma once
// What the system is doing, for the window's status area. The subsystems
// report every change as it happens (the voice commands while listening,
// speech/ while speaking, remote/ for the receiver, the command dispatchers
// for each command); the application shell puts the status area's renderer
// into AppState::on_activity. With no renderer (tests, tools) a report does
// nothing. Reports come from the main loop's thread only, also from inside
// commands that block it, and the renderer shows them at once.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

struct AppState;

struct Activity {
  enum class Kind {
    Calibrating,      // timed capture: listening to the room's noise
    SpeakNow,         // timed capture: waiting for or recording speech; seconds_left
    ListenFree,       // free listen: waiting for speech with no time limit
    InputLevel,       // the open microphone's loudness; level
    Recognising,      // the recording is with the recognition service
    Heard,            // text: what the service heard
    HeardAsleep,      // text: heard asleep, not a wake phrase: shown a moment, never logged
    NoSpeech,         // nobody spoke before the wait ran out
    Unintelligible,   // the service heard no words in the recording
    ServiceError,     // text: the recognition service's short reason
    MicrophoneError,  // text: why the microphone failed
    SpeakingStarted,  // text: the sentence now being spoken
    SpeakingEnded,    // its playback is over
    NoSound,          // text: why no sound can play (no device, or it went away)
    SoundBack,        // a playback device is open again
    ReceiverUp,       // text: the receiver's port
    ReceiverDown,     // text: why there is no link (no com.txt, port would not open, link lost)
    CommandStarted,   // text: what runs and why ("按鍵 T", "語音「幾點」", "遙控 G00")
    CommandFailed,    // text: one line saying what failed in the running command
    ButtonMatched,    // a chunk from the receiver matched a button row
    ButtonUnmatched,  // text: a chunk that matched no button row, as the console writes it
    FileProblems,     // source: a file read at start-up or reload; text: its problems, or
                      // empty when it now has none
    HandsFreeAsleep,  // text: the wake phrase; the listener waits for it
    HandsFreeAwake,   // the listener takes commands
    HandsFreeOff,     // the listener has ended; captures only
    VoiceReady,       // text: what recognises speech ("本機 base", "Google", a server's host)
    VoiceUnset,       // text: no service can work; the one thing the user must do
    PhoneCode,        // text: the phone page's pairing address, https://ADDRESS:PORT/#c=CODE;
                      // source: its check code; seconds_left: how long the code stays valid
    PhonePaired,      // text: the name of the phone that paired (its code is used up)
    PhoneLocked,      // too many wrong codes; seconds_left: how long pairing stays locked
    PhoneDown,        // text: why the phone page is not served (its port would not open)
  };
  Activity(Kind k, std::string t = {}) : kind(k), text(std::move(t)) {}

  Kind kind;
  std::string text;
  std::string source;       // FileProblems: the file's name
  double seconds_left = 0;  // SpeakNow: seconds until the capture gives up
  double level = 0;         // InputLevel: RMS over full scale, 0 (silence) to 1
};

using ActivityFn = std::function<void(const Activity&)>;

// Hands `a` to the renderer in st.on_activity, if there is one.
void report_activity(const AppState& st, const Activity& a);

// The dispatchers' reports: a command starts (`trigger` says what ran it),
// and a step of it failed (`line` is the error's one line, as logged).
void report_command(const AppState& st, const std::string& trigger);
void report_command_error(const AppState& st, const std::string& line);

// The problems of a file read at start-up or on a reload: `count` of them,
// the first as its console line ("commands.toml:3:10: unknown verb …").
// The window shows it in Chinese, "commands.toml：3 個問題，第 3 行：不認得的動作「…」"
// until the file is read again; a count of 0 takes that away.
void report_file_problems(const AppState& st, const std::string& file, std::size_t count,
                          const std::string& first_line);

// The window's text for those problems (empty for none).
std::string file_problems_text(const std::string& file, std::size_t count,
                               const std::string& first_line);
