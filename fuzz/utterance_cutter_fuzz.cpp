// Microphone audio, which anyone in the room shapes: any samples through
// the voice detector and the utterance cutter give utterances that are
// whole frames of the audio as it came, in order, never longer than the
// longest bound, and never a crash.
// Reader: frame_has_voice, cutter_feed.
// Needs: speech/utterance_cutter.h speech/voice_detector.h
#include <algorithm>

#include "fuzz/support/fuzz_support.h"
#include "speech/utterance_cutter.h"
#include "speech/voice_detector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the bounds (short ones reach every branch sooner).
  CutterBounds bounds;
  bounds.hangover_s = 0.02 * (1 + (data[0] & 7));
  bounds.shortest_s = 0.02 * (1 + ((data[0] >> 3) & 7));
  bounds.longest_s = 0.1 * (1 + (data[0] >> 6));
  Pcm16 audio((size - 1) / 2);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<std::int16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

  VoiceDetectorPtr vad;
  if (!voice_detector_open(kVadAggressiveness, vad).ok()) fuzz::fail("the detector opens");
  UtteranceCutter c = cutter_start(bounds);
  size_t last_end = 0;
  const size_t longest = static_cast<size_t>(bounds.longest_s / kVadFrameSeconds + 0.5) * kVadFrame;
  for (size_t at = 0; at + kVadFrame <= audio.size(); at += kVadFrame) {
    const bool voiced = frame_has_voice(*vad, audio.data() + at);
    if (cutter_feed(c, audio.data() + at, voiced) != CutStep::Utterance) continue;
    const Pcm16 u = cutter_take(c);
    const size_t end = at + kVadFrame;
    if (u.empty() || u.size() % kVadFrame != 0) fuzz::fail("whole frames");
    if (u.size() > longest) fuzz::fail("no longer than the longest bound");
    if (u.size() > end || end - u.size() < last_end) fuzz::fail("after the last utterance");
    if (!std::equal(u.begin(), u.end(),
                    audio.begin() + static_cast<std::ptrdiff_t>(end - u.size())))
      fuzz::fail("the audio as it came");
    last_end = end;
  }
  return 0;
}
