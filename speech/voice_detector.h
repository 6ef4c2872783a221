#pragma once
// WebRTC's voice activity detector: says of each 20 ms frame of 16 kHz audio
// whether it holds speech. It looks at the spectrum's shape, not at the
// loudness, so steady noise (a fan, traffic) mostly passes as no speech;
// background speech (a television) does not: only the phrase match can
// reject that.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/status.h"

constexpr std::size_t kVadFrame = 320;  // samples per frame: 20 ms at 16 kHz
constexpr double kVadFrameSeconds = 0.02;

// How readily a frame counts as speech: 0 (quality: most frames are speech)
// to 3 (very aggressive: fewest false frames in noise).
constexpr int kVadAggressiveness = 3;

struct VoiceDetector;
struct VoiceDetectorFree {
  void operator()(VoiceDetector* d) const;
};
using VoiceDetectorPtr = std::unique_ptr<VoiceDetector, VoiceDetectorFree>;

// A detector with its own state; fails only when memory runs out or the
// aggressiveness is outside 0..3.
Status voice_detector_open(int aggressiveness, VoiceDetectorPtr& out);

// True when the kVadFrame samples at `frame` hold speech. The detector adapts
// to the noise it has heard, so one detector serves one stream, frame after
// frame.
bool frame_has_voice(VoiceDetector& d, const std::int16_t* frame);
