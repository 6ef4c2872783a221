#pragma once
// Text-to-speech: Chinese text to mono 16-bit samples with the espeak-ng
// library, in this process (no network, no external program).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

struct SpeechAudio {
  std::vector<std::int16_t> samples;  // mono, signed 16-bit
  int rate = 0;                       // samples per second, as espeak-ng reports it
};

// What the named voice is given for `text`: a voice that reads pinyin
// (cmn-latn-pinyin) gets the words whose Taiwan reading differs from the
// mainland one in that reading (with_taiwan_readings); any other voice gets
// the text exactly as written.
std::string text_for_voice(const std::string& voice, const std::string& text);

// Synthesises text_for_voice(voice, text) with the named espeak-ng voice.
// The engine is started on the first call and kept for the run; a voice is
// loaded again only when the name changes. Fails (and the next call may
// succeed) when the engine cannot start, the voice does not exist or
// synthesis reports an error. Blocks until every sample has been made.
Status synthesize(const std::string& voice, const std::string& text, SpeechAudio& out);

// The same, handing each block of samples to `sink` as soon as the engine
// has made it, at the rate tts_rate() gives. The synthesis ends early (and
// successfully) when the sink returns false: no more samples are wanted.
using SampleSink = std::function<bool(const std::int16_t* samples, std::size_t count)>;
Status synthesize_to(const std::string& voice, const std::string& text, const SampleSink& sink);

// Samples per second the engine makes; 0 before it has started.
int tts_rate();

// Starts the engine ahead of the first utterance, so that one is not slower
// than the rest. Optional: synthesize() starts it when needed.
Status tts_start();
