#pragma once
// The seams of the speech subsystem that AppState holds: the real
// implementations (speech/) are filled in at start-up, tests put recording
// fakes in their place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/status.h"

// Synthesises `text` into `file` (an MP3 in the working directory) and plays
// it to its end, or to `max_seconds` of audio when that is above 0 (the rest
// is never spoken). Failures are logged by the implementation; never throws.
using SpeakFn =
    std::function<void(const std::string& text, const std::string& file, double max_seconds)>;

// 16 kHz mono signed 16-bit audio.
using Pcm16 = std::vector<std::int16_t>;
constexpr int kPcmRate = 16000;  // samples per second of every Pcm16

// What the recognition service made of a recording, as it said it: whether
// that holds any words is judged once, by heard_from (speech/heard.h).
struct Recognition {
  enum Kind { Text, Unintelligible, Failed } kind = Unintelligible;
  std::string text;  // the transcript as the service wrote it (Text) or the error's text (Failed)
  bool simplified = false;  // Text: may be in Simplified characters; Traditional ones are wanted
  float no_speech =
      0;  // Text: the recogniser's belief, 0 to 1, that there was no speech (local only)
};
// Recognises `audio`; `stop` asks it to end early (the listening it serves
// was stopped or went off): it then returns within a tenth of a second or
// so, with whatever it has (Failed is fine; the caller knows it stopped).
using RecognizeFn = std::function<Recognition(const Pcm16& audio, const std::stop_token& stop)>;
// Of two or more texts, the one the recogniser finds likelier as what was
// said in the recording it heard as `heard`; nothing when it cannot tell
// (it has recognised another recording since, or cannot score).
using PreferFn = std::function<std::optional<std::size_t>(const std::string& heard,
                                                          const std::vector<std::string>& texts)>;

// The default microphone. The voice input (speech/voice_input.h) is its one
// user: it opens the device while anything listens and closes it when
// nothing does; every call comes from the voice input's thread.
struct Microphone {
  // Opens the default recording device at 16 kHz mono 16-bit.
  std::function<Status()> open;
  // Blocks until the next `count` samples have been recorded.
  std::function<Status(Pcm16& chunk, std::size_t count)> read;
  // Drops what was recorded but not read yet (the start tone, which the
  // microphone hears too). May be empty: nothing is dropped then.
  std::function<void()> discard;
  // Closes the device; safe when it is not open.
  std::function<void()> close;
};
