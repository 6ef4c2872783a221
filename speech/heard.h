#pragma once
// What was heard: the one value every way of listening returns (the timed
// capture, the free listen, hands-free listening), made by the one clean-up
// and the one verdict on a recogniser's answer. Nothing here logs, reports,
// speaks, copies or pastes: the caller decides what the user sees and
// hears, and whether the phrase table runs.
#include <cstddef>
#include <string>

#include "core/speech_seams.h"

struct Heard {
  enum class Kind {
    Text,      // text: what was said, cleaned (heard_from); never empty
    NoSpeech,  // nobody began to speak before the wait ran out
    // Nothing was said: the service heard no words, or heard_from found
    // none in its text.
    Unintelligible,
    ServiceFailed,  // text: the service's error, without the key, safe to show
    MicFailed,      // text: why the microphone failed, safe to show
    Stopped,        // a stop ended the listening; nothing more to do
  };
  Kind kind = Kind::NoSpeech;
  std::string text;
  // Unintelligible: the service's text was empty or blank, rather than
  // words whisper writes for noise. The free listen passes over it without
  // a line.
  bool blank = false;
};

// The longest recogniser text that is looked at, in bytes: a text of a
// thousand characters and more, far past what is shown (kOutsideTextLimit
// characters). What lies beyond is dropped first, cut at a character's
// start.
inline constexpr std::size_t kRecognisedBytesLimit = 8192;

// Whisper's belief in no speech above which a text is taken for noise.
constexpr float kNoSpeechBelief = 0.6f;

// A recogniser's answer made harmless and judged, once, for every service
// and every way of listening. The text, cut to kRecognisedBytesLimit first,
// becomes well-formed UTF-8 on one line
// (one_line_text: each line end and tab becomes a blank, every other control
// character and broken byte is dropped, since the text is pasted into the
// focused window, perhaps a terminal), without blanks (ideographic ones
// too) around it, with `secret` (the API key) replaced by "***", in
// Traditional characters when the recogniser asked for them
// (Recognition::simplified), and cut to kOutsideTextLimit characters.
//
// Nothing was said (Unintelligible) when that text is empty (blank); when it is
// one of the markers whisper writes instead of words ("[BLANK_AUDIO]",
// "[ Silence ]", "(音樂)", "（笑）", "【字幕】", music notes); when it holds
// one of the lines whisper invents for Chinese on silence and noise (the
// subtitle credits and the calls to like and subscribe of its training
// videos: 謝謝觀看, 字幕由Amara.org社區提供, …); or when the recogniser's
// belief that there was no speech is above kNoSpeechBelief.
//
// An error's text is scrubbed of `secret` and its control characters made
// visible. Pure and thread-safe.
Heard heard_from(const Recognition& answer, const std::string& secret);
