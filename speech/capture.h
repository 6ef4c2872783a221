#pragma once
// Voice capture: listen to the microphone, have the phrase recognised in
// Chinese (Taiwan), echo it aloud. Both calls block the main loop until the
// user has spoken (or the timed capture gives up) and the echo has played.
#include <optional>
#include <string>

struct AppState;

// The no-speech marker: the timed capture recorded nothing usable.
inline constexpr const char* kNoSpeech = "---無語音";

// The timed capture (Space key, remote "G08"): calibrates to the room for
// 0.5 s, sounds the start tone, waits at most `seconds` for speech and
// records at most `seconds` of it. A recognised text is also copied to the
// clipboard and pasted into the focused window 0.5 s later. Returns the
// text, kNoSpeech when nothing was recorded, or nothing when the service
// could not turn the recording into text.
std::optional<std::string> timed_capture(AppState& st, int seconds);

// The free listen (B key): no calibration, no tone, no bounds; waits for as
// long as nobody speaks. Returns the recognised text or nothing.
std::optional<std::string> free_listen(AppState& st);
