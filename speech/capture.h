#pragma once
// The two push-to-talk captures as requests to the voice input
// (voice_input.h): listen to the microphone and have the phrase recognised
// in Chinese (Taiwan). Both calls block until the user has spoken (or the
// timed capture gives up) and the service has answered. They return what
// was heard (speech/heard.h) and never log, report, speak, copy or paste;
// what happens while they listen reaches the caller through a
// ListenProgress, on the calling thread.
#include <functional>
#include <string>

#include "speech/heard.h"
#include "speech/voice_input.h"

struct AppState;

// The timed capture (Space key, remote "G08"): calibrates to the room for
// 0.5 s, sounds the start tone, waits at most `seconds` for speech and
// records at most `seconds` of it. A start tone that fails is told to
// `failed_step` (its line) and the capture goes on. Text, NoSpeech,
// Unintelligible, ServiceFailed, MicFailed (open, calibration or reading)
// or Stopped.
Heard timed_capture(AppState& st, int seconds, const ListenProgress& progress = {},
                    const std::function<void(const std::string& line)>& failed_step = {});

// The free listen (B key): no calibration, no tone, no bounds; waits for as
// long as nobody speaks. As the timed capture, but never NoSpeech.
Heard free_listen(AppState& st, const ListenProgress& progress = {});
