#include "speech/capture_cutter.h"

#include <cmath>

Status CaptureCutter::open(Cutter cutter, const EnergyBounds& bounds, const CutterBounds& voice) {
  cutter_ = cutter;
  bounds_ = bounds;
  waited_s_ = 0;
  if (cutter_ == Cutter::Energy) {
    energy_ = energy_cutter_start(bounds);
    return Status::Ok();
  }
  CutterBounds b = voice;
  // No bound on the phrase: longer than anyone speaks.
  b.longest_s = bounds.phrase_s > 0 ? bounds.phrase_s : 24 * 3600;
  voice_ = cutter_start(b);
  return voice_detector_open(kVadAggressiveness, vad_);
}

std::size_t CaptureCutter::chunk() const {
  return cutter_ == Cutter::Energy ? kEnergyChunk : kVoiceChunk;
}

std::size_t CaptureCutter::calibration_reads() const {
  return static_cast<std::size_t>(std::ceil(kCalibrationSeconds / chunk_seconds(chunk()) - 1e-9));
}

void CaptureCutter::calibrate(const Pcm16& chunk) {
  if (cutter_ == Cutter::Energy) return energy_cutter_calibrate(energy_, chunk);
  for (std::size_t f = 0; f + kVadFrame <= chunk.size(); f += kVadFrame)
    (void)frame_has_voice(*vad_, chunk.data() + f);
}

bool CaptureCutter::expired() const {
  if (cutter_ == Cutter::Energy) return energy_cutter_expired(energy_);
  if (voice_.in_utterance || bounds_.wait_s <= 0) return false;
  return waited_s_ + chunk_seconds(chunk()) > bounds_.wait_s + 1e-9;
}

bool CaptureCutter::feed(const Pcm16& chunk) {
  if (cutter_ == Cutter::Energy) return energy_cutter_feed(energy_, chunk) == EnergyStep::Utterance;
  waited_s_ += chunk_seconds(chunk.size());
  bool ended = false;
  for (std::size_t f = 0; f + kVadFrame <= chunk.size() && !ended; f += kVadFrame) {
    const std::int16_t* frame = chunk.data() + f;
    ended = cutter_feed(voice_, frame, frame_has_voice(*vad_, frame)) == CutStep::Utterance;
  }
  return ended;
}

Pcm16 CaptureCutter::take() {
  return cutter_ == Cutter::Energy ? energy_cutter_take(energy_) : cutter_take(voice_);
}

double CaptureCutter::seconds_left() const {
  if (cutter_ == Cutter::Energy)
    return energy_.in_phrase ? bounds_.phrase_s - chunk_seconds(kEnergyChunk) *
                                                      static_cast<double>(energy_.phrase_chunks)
                             : bounds_.wait_s - energy_.waited_s;
  return voice_.in_utterance ? bounds_.phrase_s - chunk_seconds(voice_.audio.size())
                             : bounds_.wait_s - waited_s_;
}

const EnergyCutter* CaptureCutter::energy() const {
  return cutter_ == Cutter::Energy ? &energy_ : nullptr;
}
