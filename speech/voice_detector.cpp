#include "speech/voice_detector.h"

#include <webrtc_vad.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Rumble below the voice (traffic, a fan's hum, brown noise) is where the
// detector errs most, and no word needs it: the detector hears the audio
// through a high-pass filter. The recogniser still gets the audio as it was.
constexpr double kHighPassHz = 200;

}  // namespace

struct VoiceDetector {
  VadInst* inst = nullptr;
  // Second-order Butterworth high-pass (biquad), and its state.
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

void VoiceDetectorFree::operator()(VoiceDetector* d) const {
  if (!d) return;
  if (d->inst) WebRtcVad_Free(d->inst);
  delete d;
}

Status voice_detector_open(int aggressiveness, VoiceDetectorPtr& out) {
  VoiceDetectorPtr d(new VoiceDetector);
  d->inst = WebRtcVad_Create();
  if (!d->inst) return Status::Error("voice detector: out of memory");
  if (WebRtcVad_Init(d->inst) != 0) return Status::Error("voice detector: cannot initialise");
  if (WebRtcVad_set_mode(d->inst, aggressiveness) != 0)
    return Status::Error("voice detector: aggressiveness " + std::to_string(aggressiveness) +
                         " is not 0 to 3");
  const double w0 = 2 * std::numbers::pi * kHighPassHz / 16000;
  const double alpha = std::sin(w0) / std::sqrt(2.0);
  const double a0 = 1 + alpha;
  d->b0 = (1 + std::cos(w0)) / 2 / a0;
  d->b1 = -(1 + std::cos(w0)) / a0;
  d->b2 = d->b0;
  d->a1 = -2 * std::cos(w0) / a0;
  d->a2 = (1 - alpha) / a0;
  out = std::move(d);
  return Status::Ok();
}

bool frame_has_voice(VoiceDetector& d, const std::int16_t* frame) {
  std::int16_t filtered[kVadFrame];
  for (std::size_t i = 0; i < kVadFrame; ++i) {
    const double x = frame[i];
    const double y = d.b0 * x + d.b1 * d.x1 + d.b2 * d.x2 - d.a1 * d.y1 - d.a2 * d.y2;
    d.x2 = d.x1;
    d.x1 = x;
    d.y2 = d.y1;
    d.y1 = y;
    filtered[i] = static_cast<std::int16_t>(std::clamp(y, -32768.0, 32767.0));
  }
  // Only a wrong rate or length fails (-1), and both are fixed here.
  return WebRtcVad_Process(d.inst, 16000, filtered, kVadFrame) == 1;
}
