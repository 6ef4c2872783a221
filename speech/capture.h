#pragma once
// Voice capture: listen to the microphone and have the phrase recognised in
// Chinese (Taiwan). Both calls block until the user has spoken (or the timed
// capture gives up) and the service has answered. They return what was heard
// (speech/heard.h) and never log, report, speak, copy or paste; what happens
// while they listen reaches the caller through a ListenProgress.
#include <functional>
#include <string>

#include "speech/heard.h"

struct AppState;

// Each phase of a capture as it begins, on the capture's (the calling)
// thread. Every member may be empty.
struct ListenProgress {
  std::function<void()> calibrating;        // the microphone is open; the room's noise is measured
  std::function<void()> listening;          // the microphone waits for the phrase now
  std::function<void(double level)> level;  // each chunk's loudness, 0 to 1 (RMS)
  std::function<void(double seconds)> seconds_left;  // timed capture: until it gives up
  std::function<void()> recognising;  // the recording went to the recognition service
  // A step failed without ending the capture (the start tone); `line` says
  // what failed.
  std::function<void(const std::string& line)> failed_step;
};

// The timed capture (Space key, remote "G08"): opens the microphone,
// calibrates to the room for 0.5 s, sounds the start tone, waits at most
// `seconds` for speech and records at most `seconds` of it; the microphone
// is closed before recognition. Text (cleaned, see heard_from), NoSpeech,
// Unintelligible, ServiceFailed, MicFailed (open, calibration or reading)
// or Stopped.
Heard timed_capture(AppState& st, int seconds, const ListenProgress& progress = {});

// The free listen (B key): no calibration, no tone, no bounds; waits for as
// long as nobody speaks. As the timed capture, but never NoSpeech.
Heard free_listen(AppState& st, const ListenProgress& progress = {});
