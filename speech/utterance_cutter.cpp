#include "speech/utterance_cutter.h"

#include <algorithm>

namespace {

std::size_t frames_of(double seconds) {
  return static_cast<std::size_t>(seconds / kVadFrameSeconds + 0.5);
}

void keep_preroll(UtteranceCutter& c, const std::int16_t* frame) {
  c.preroll.insert(c.preroll.end(), frame, frame + kVadFrame);
  // The pre-roll is part of the utterance, which never passes the longest.
  const std::size_t longest = std::max<std::size_t>(1, frames_of(c.bounds.longest_s));
  const std::size_t keep = std::min(frames_of(c.bounds.preroll_s), longest - 1) * kVadFrame;
  while (c.preroll.size() > keep) c.preroll.pop_front();
}

void forget_utterance(UtteranceCutter& c) {
  c.in_utterance = false;
  c.audio.clear();
  c.voiced = 0;
  c.since_voice = 0;
  c.stray = 0;
  c.recent.clear();
}

// The end of an utterance: kept when it held enough voice.
CutStep finish(UtteranceCutter& c) {
  if (c.voiced < std::max<std::size_t>(1, frames_of(c.bounds.shortest_s))) {
    forget_utterance(c);
    return CutStep::Dropped;
  }
  c.in_utterance = false;
  return CutStep::Utterance;
}

}  // namespace

UtteranceCutter cutter_start(const CutterBounds& bounds) {
  UtteranceCutter c;
  c.bounds = bounds;
  return c;
}

CutStep cutter_feed(UtteranceCutter& c, const std::int16_t* frame, bool voiced) {
  if (!c.in_utterance) {
    c.recent.push_back(voiced);
    if (c.recent.size() > kOnsetWindow) c.recent.pop_front();
    const auto voiced_recent =
        static_cast<std::size_t>(std::count(c.recent.begin(), c.recent.end(), true));
    if (voiced_recent < kOnsetVoiced) {
      keep_preroll(c, frame);
      return CutStep::More;
    }
    // The onset: the window's frames are already in the pre-roll.
    c.in_utterance = true;
    c.audio.assign(c.preroll.begin(), c.preroll.end());
    c.preroll.clear();
    c.recent.clear();
    c.voiced = voiced_recent - (voiced ? 1 : 0);
    c.since_voice = 0;
    c.stray = 0;
  }

  c.audio.insert(c.audio.end(), frame, frame + kVadFrame);
  if (voiced) {
    ++c.voiced;
    // One voiced frame in a hang-over is a stray; a second one means the
    // speaker goes on.
    if (c.since_voice > 0 && ++c.stray < 2) {
      ++c.since_voice;
    } else {
      c.since_voice = 0;
      c.stray = 0;
    }
  } else {
    ++c.since_voice;
  }

  if (c.since_voice >= std::max<std::size_t>(1, frames_of(c.bounds.hangover_s))) return finish(c);
  if (c.audio.size() >= frames_of(c.bounds.longest_s) * kVadFrame) return finish(c);
  return CutStep::More;
}

Pcm16 cutter_take(UtteranceCutter& c) {
  Pcm16 out = std::move(c.audio);
  forget_utterance(c);
  return out;
}

void cutter_reset(UtteranceCutter& c) {
  forget_utterance(c);
  c.preroll.clear();
}
