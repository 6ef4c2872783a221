#pragma once
// The speech output behind AppState::speak: synthesis streamed to the
// mixer, the MP3 file written on the side, blocking until it has been heard.
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

struct AppState;

// Speaks `text` and returns when playback has ended: the samples play as
// the engine makes them, with its quiet lead-in and tail trimmed, and the
// same samples are written as the MP3 `file` meanwhile. Fails for an engine,
// voice, mixer or file problem; the sentence may have sounded when only the
// file failed.
[[nodiscard]] Status speak_streaming(AppState& st, const std::string& text, const std::string& file,
                                     double max_seconds = 0);

// Speaks `text` through `file` and returns when playback has ended, the
// stream stopped and released (the file is no longer open). A failure is
// logged as one console line naming its cause; the next call starts afresh.
void speak_to_file(AppState& st, const std::string& text, const std::string& file,
                   double max_seconds = 0);

// Whether MERU's own sound plays: speech on the music stream, the chime or
// a tone on a channel. True from the moment a sound is handed to the mixer
// until the mixer has mixed its last sample, which is later than the moment
// it was queued; the device still holds one buffer after that, which the
// hands-free listening's hold-off covers. Any thread may ask. A speaker that
// plays some other way must answer for its sound here too.
bool own_sound_playing();

// Puts speak_to_file in st.speak and starts the speech engine; a failing
// engine is logged and tried again by each utterance. Needs the mixer open.
void install_speaker(AppState& st);
