#pragma once
// What was heard: the value every way of listening returns (the timed
// capture, the free listen, a listener that runs on its own thread), and the
// one clean-up every recogniser's answer goes through before anything else
// sees it. Nothing here logs, reports, speaks, copies or pastes: the caller
// decides what the user sees and hears, and whether the phrase table runs.
#include <string>
#include <string_view>

#include "core/speech_seams.h"

struct Heard {
  enum class Kind {
    Text,            // text: what was said, cleaned (heard_from); may be empty
    NoSpeech,        // nobody began to speak before the wait ran out
    Unintelligible,  // the service heard no words in the recording
    ServiceFailed,   // text: the service's error, without the key, safe to show
    MicFailed,       // text: why the microphone failed, safe to show
    Stopped,         // a stop request ended the listening; nothing more to do
  };
  Kind kind = Kind::NoSpeech;
  std::string text;
};

// A recogniser's answer made harmless, once: the text is well-formed UTF-8
// on one line (one_line_text: each line end and tab becomes a blank, every
// other control character and broken byte is dropped, since the text is
// pasted into the focused window, perhaps a terminal), without blanks
// (ideographic ones too)
// around it, with `secret` (the API key) replaced by "***", in Traditional
// characters when the recogniser asked for them (Recognition::simplified),
// and cut to kOutsideTextLimit characters. An error's text is scrubbed of
// `secret` and its control characters made visible. Pure and thread-safe.
Heard heard_from(const Recognition& answer, const std::string& secret);

// Whether a recogniser's raw text holds no words: nothing but blanks and
// control characters, or one of the markers whisper writes instead of words
// ("[BLANK_AUDIO]", "[ Silence ]", "(音樂)", "（笑）", "【字幕】", music notes).
// The whisper recognisers (local, openai) answer Unintelligible for such a
// text.
bool says_nothing(std::string_view raw);
