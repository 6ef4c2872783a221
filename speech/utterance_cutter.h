#pragma once
// The utterance cutter of hands-free listening: turns the voice
// detector's verdict on each 20 ms frame into whole utterances. It never
// touches a device or a clock: every time is audio time (frames / 50), so it
// runs the same over the microphone and over fixtures in tests.
//
// An utterance begins when most frames of a short window hold voice (one
// stray frame of noise does not open one), and keeps the pre-roll before
// that, since the detector notices a word only after it has begun. It ends
// after the hang-over: that long with at most one voiced frame. It is
// dropped when its voiced frames add up to less than the shortest utterance
// (a knock, a cough, a burst of noise), and cut at the longest (a television
// that talks on and on is not one command).
#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/speech_seams.h"
#include "speech/voice_detector.h"

struct CutterBounds {
  double preroll_s = 0.3;   // audio kept before the onset
  double hangover_s = 0.3;  // near-silence that ends an utterance
  double shortest_s = 0.3;  // voiced audio below this is noise
  double longest_s = 10.0;  // an utterance is cut here, pre-roll included
};

// Frames of the onset window, and how many of them must hold voice.
constexpr std::size_t kOnsetWindow = 6;
constexpr std::size_t kOnsetVoiced = 4;

struct UtteranceCutter {
  CutterBounds bounds;
  std::deque<std::int16_t> preroll;  // the last audio before an onset
  std::deque<bool> recent;           // the onset window's verdicts, oldest first
  bool in_utterance = false;
  Pcm16 audio;                  // the utterance so far
  std::size_t voiced = 0;       // its voiced frames
  std::size_t since_voice = 0;  // frames since its last voiced one
  std::size_t stray = 0;        // voiced frames inside the current hang-over
};

enum class CutStep {
  More,       // feed the next frame
  Utterance,  // an utterance has ended: cutter_take() returns it
  Dropped,    // an utterance ended too short to be speech; it is gone
};

UtteranceCutter cutter_start(const CutterBounds& bounds);
// Feeds one frame of kVadFrame samples and the detector's verdict on it.
CutStep cutter_feed(UtteranceCutter& c, const std::int16_t* frame, bool voiced);
// The utterance that ended: pre-roll, speech and the hang-over's audio.
Pcm16 cutter_take(UtteranceCutter& c);
// Forgets everything heard so far (the microphone was away, or heard MERU).
void cutter_reset(UtteranceCutter& c);
