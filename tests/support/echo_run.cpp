/*
 * Runs the real echo canceller offline over a played signal and what a microphone heard of it.
 * Both runs open a playback reference at kPcmRate mono and a canceller on it, then step through
 * whole chunks with cancel_chunk, which carries the state from one chunk to the next. One run
 * keeps the cancelled signal, the other passes it through voice detection and the utterance cutter
 * to time onsets.
 */
#include "support/echo_run.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "speech/echo_canceller.h"
#include "speech/playback_reference.h"
#include "speech/utterance_cutter.h"
#include "speech/voice_detector.h"

// The reference must be fed before the microphone chunk is processed, which gives it its lead.
// There is no bounds check: both signals must reach at + chunk.
void cancel_chunk(PlaybackReference& reference, EchoCanceller& canceller, const Pcm16& played,
                  const Pcm16& mic, std::size_t at, std::size_t chunk, Pcm16& part) {
  // A copy, since the feed takes a pointer to mutable bytes and `played` is const.
  Pcm16 ahead(played.begin() + static_cast<std::ptrdiff_t>(at),
              played.begin() + static_cast<std::ptrdiff_t>(at + chunk));
  playback_reference_feed(reference, reinterpret_cast<std::uint8_t*>(ahead.data()),
                          static_cast<int>(ahead.size() * sizeof(std::int16_t)));
  part.assign(mic.begin() + static_cast<std::ptrdiff_t>(at),
              mic.begin() + static_cast<std::ptrdiff_t>(at + chunk));
  echo_canceller_process(canceller, part);
}

CancelRun cancel_in_room(const Pcm16& played, const Pcm16& mic, std::size_t chunk) {
  CancelRun run;
  auto reference = playback_reference_make();
  if (!playback_reference_format(*reference, kPcmRate, 1)) return run;
  std::shared_ptr<EchoCanceller> canceller;
  if (!echo_canceller_open(reference, canceller)) return run;
  run.offset = chunk;
  Pcm16 part;
  for (std::size_t at = 0; at + chunk <= mic.size(); at += chunk) {
    cancel_chunk(*reference, *canceller, played, mic, at, chunk, part);
    run.out.insert(run.out.end(), part.begin(), part.end());
  }
  run.out.erase(run.out.begin(), run.out.begin() + static_cast<std::ptrdiff_t>(kEchoFrame));
  // Zeros fill the frame erased above and any tail shorter than a chunk: with 1000 samples in
  // chunks of 300, the last 100 are never processed.
  run.out.resize(mic.size(), 0);
  run.delay = echo_canceller_delay(*canceller);
  run.cancels = echo_canceller_cancels(*canceller);
  return run;
}

// `chunk` must be a multiple of kVadFrame, or the last frame reads past `part`. A failed setup
// gives an empty list, just like a run without onsets.
std::vector<double> onsets_over_meru(const Pcm16& played, const Pcm16& mic, std::size_t chunk) {
  std::vector<double> at;
  auto reference = playback_reference_make();
  std::shared_ptr<EchoCanceller> canceller;
  VoiceDetectorPtr vad;
  if (!playback_reference_format(*reference, kPcmRate, 1) ||
      !echo_canceller_open(reference, canceller) || !voice_detector_open(kVadAggressiveness, vad))
    return at;
  UtteranceCutter cutter = cutter_start(CutterBounds{});
  bool over_meru = false;  // the utterance began while the echo was cancelled
  Pcm16 part;
  for (std::size_t i = 0; i + chunk <= mic.size(); i += chunk) {
    cancel_chunk(*reference, *canceller, played, mic, i, chunk, part);
    // Until the canceller cancels, the self-speech gate shuts MERU out; an
    // utterance begun over MERU is heard to its end.
    const bool cancelled = echo_canceller_cancels(*canceller);
    if (!cancelled && !(over_meru && cutter.in_utterance)) {
      cutter_reset(cutter);
      continue;
    }
    for (std::size_t f = 0; f < chunk; f += kVadFrame) {
      bool voiced = frame_has_voice(*vad, part.data() + f);
      // Asked only while no utterance is open, so residue can't start one but doesn't cut one
      // short.
      if (voiced && cancelled && !cutter.in_utterance &&
          echo_canceller_only_echo(*canceller, f, kVadFrame))
        voiced = false;
      const bool was = cutter.in_utterance;
      if (cutter_feed(cutter, part.data() + f, voiced) == CutStep::Utterance) cutter_take(cutter);
      if (!was && cutter.in_utterance) {
        over_meru = cancelled;
        // The stream runs one canceller frame behind the microphone.
        at.push_back(static_cast<double>(i + f + kVadFrame - kEchoFrame) / kPcmRate);
      }
    }
  }
  return at;
}

double attenuation_db(const Pcm16& mic, const Pcm16& out, std::size_t begin, std::size_t end) {
  double in_e = 0, out_e = 0;
  for (std::size_t i = begin; i < end && i < mic.size() && i < out.size(); ++i) {
    in_e += double(mic[i]) * mic[i];
    out_e += double(out[i]) * out[i];
  }
  // The 1 added to each energy keeps silence finite: 999999 against 9999 gives 20 dB, and an empty
  // range 0 dB.
  return 10 * std::log10((in_e + 1) / (out_e + 1));
}
