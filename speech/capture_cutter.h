#pragma once
// A capture's cutter: the energy cutter (energy_cutter.h) or the voice
// detector's utterance cutter (utterance_cutter.h) behind one face, with a
// capture's bounds, so that the voice input listens the same way over
// either. Audio time only, as both cutters.
#include <cstddef>

#include "base/status.h"
#include "core/speech_seams.h"
#include "speech/energy_cutter.h"
#include "speech/utterance_cutter.h"
#include "speech/voice_detector.h"

enum class Cutter {
  Energy,  // by loudness, calibrated to the room (the push-to-talk captures)
  Voice,   // by the voice detector (hands-free's way)
};

// Samples the voice detector is given at a time: three frames, 60 ms.
constexpr std::size_t kVoiceChunk = 3 * kVadFrame;

class CaptureCutter {
 public:
  // `bounds`: the wait for speech to begin and the longest phrase (0: no
  // bound); the energy cutter's pause. The voice detector's utterance ends
  // after `voice`'s hang-over. Fails when no detector can be had.
  Status open(Cutter cutter, const EnergyBounds& bounds, const CutterBounds& voice);
  // Samples to read for the next feed.
  std::size_t chunk() const;
  // Reads of calibration audio: enough to cover kCalibrationSeconds.
  std::size_t calibration_reads() const;
  // The room's audio before listening: the energy cutter's threshold, the
  // detector's own adaptation.
  void calibrate(const Pcm16& chunk);
  // True when one more chunk would pass the wait bound before speech began.
  bool expired() const;
  // True when an utterance has ended: take() returns it.
  bool feed(const Pcm16& chunk);
  Pcm16 take();
  // Seconds until the capture gives up: the wait for speech to begin, then,
  // once it has, the bound on the phrase.
  double seconds_left() const;
  // The energy cutter, for early recognition; none for the voice detector.
  const EnergyCutter* energy() const;

 private:
  Cutter cutter_ = Cutter::Energy;
  EnergyBounds bounds_;
  EnergyCutter energy_;
  UtteranceCutter voice_;
  VoiceDetectorPtr vad_;
  double waited_s_ = 0;  // voice detector: audio heard so far
};
