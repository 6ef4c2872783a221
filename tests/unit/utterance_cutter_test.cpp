// Hands-free listening's voice detector and utterance cutter over room
// audio made at test time (espeak-ng commands in sox noise), and the
// cutter's bounds on frames whose verdicts the test chooses.
#include "speech/utterance_cutter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "speech/voice_detector.h"
#include "support/room_audio.h"

namespace {

struct Cut {
  Placed where;      // in samples of the fed audio
  std::size_t size;  // samples taken
};

// Runs the detector and the cutter over `audio`; every utterance kept.
std::vector<Cut> cut_all(const Pcm16& audio, const CutterBounds& bounds = {}) {
  VoiceDetectorPtr vad;
  EXPECT_TRUE(voice_detector_open(kVadAggressiveness, vad).ok());
  UtteranceCutter c = cutter_start(bounds);
  std::vector<Cut> out;
  for (std::size_t at = 0; at + kVadFrame <= audio.size(); at += kVadFrame) {
    const bool voiced = frame_has_voice(*vad, audio.data() + at);
    if (cutter_feed(c, audio.data() + at, voiced) == CutStep::Utterance) {
      const Pcm16 u = cutter_take(c);
      const std::size_t end = at + kVadFrame;
      out.push_back({{end - u.size(), end}, u.size()});
    }
  }
  return out;
}

bool overlaps(const Placed& a, const Placed& b) { return a.begin < b.end && b.begin < a.end; }

constexpr double kBedSeconds = 30;
// How far a cut may start late or end early (a soft first or last syllable).
constexpr std::size_t kSlack = 16000 / 10;
// Pre-roll, hang-over and a noisy tail: more means the cut ran on into other sound.
constexpr std::size_t kOverhead = 16000 * 12 / 10;
const char* const kCommands[] = {"幾點", "電腦醒來", "打開音樂", "現在幾號", "電腦休息"};

struct RoomCase {
  RoomNoise noise;
  double snr_db;
  bool commands;             // the five commands are spoken into the bed
  std::size_t max_missed;    // commands without an utterance over them
  double max_false_per_min;  // utterances over no command
};

// Background speech passes the detector as speech, as any detector's would:
// there only the phrase match protects. The bound says it is cut once per
// sentence, never into a stream of fragments.
const RoomCase kRoomCases[] = {
    {RoomNoise::Silence, 0, false, 0, 0}, {RoomNoise::White, 0, false, 0, 0},
    {RoomNoise::Brown, 0, false, 0, 2},   {RoomNoise::Silence, 0, true, 0, 0},
    {RoomNoise::White, 20, true, 0, 0},   {RoomNoise::White, 10, true, 1, 2},
    {RoomNoise::Brown, 20, true, 0, 2},   {RoomNoise::Brown, 10, true, 1, 2},
    {RoomNoise::Speech, 0, false, 0, 20},
};

TEST(RoomAudio, CommandsAreCutFromNoiseAndNoiseAloneIsNoUtterance) {
  std::vector<Pcm16> commands;
  for (const char* text : kCommands) commands.push_back(spoken(text));
  for (const RoomCase& rc : kRoomCases) {
    Pcm16 bed = room_noise(rc.noise, kBedSeconds);
    std::vector<Placed> placed;
    if (rc.commands)
      for (std::size_t i = 0; i < commands.size(); ++i)
        placed.push_back(mix_into(bed, commands[i], (3 + 5 * i) * 16000, rc.snr_db));
    const std::vector<Cut> cuts = cut_all(bed);

    // A command is heard when one utterance holds it with little more
    // around it: one that runs on over other sound would not match its row.
    std::size_t missed = 0;
    for (const Placed& p : placed) {
      bool heard = false;
      for (const Cut& c : cuts)
        heard |= c.where.begin <= p.begin + kSlack && c.where.end + kSlack >= p.end &&
                 c.size <= p.end - p.begin + kOverhead;
      missed += heard ? 0 : 1;
    }
    std::size_t stray = 0;
    for (const Cut& c : cuts) {
      bool on_command = false;
      for (const Placed& p : placed) on_command |= overlaps(c.where, p);
      stray += on_command ? 0 : 1;
    }
    const double false_per_min = static_cast<double>(stray) * 60 / kBedSeconds;
    const std::string name = std::string(room_noise_name(rc.noise)) + " at " +
                             std::to_string(static_cast<int>(rc.snr_db)) + " dB" +
                             (rc.commands ? " with commands" : " alone");
    std::printf("%-28s utterances %2zu missed %zu false/min %.1f\n", name.c_str(), cuts.size(),
                missed, false_per_min);
    EXPECT_LE(missed, rc.max_missed) << name;
    EXPECT_LE(false_per_min, rc.max_false_per_min) << name;
  }
}

// Verdicts written as text, one character a frame: 'X' voiced, '.' not.
// Each frame's samples hold its index, so the cut shows which frames it took.
struct VerdictCase {
  const char* name;
  const char* verdicts;
  CutterBounds bounds;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;  // (first frame, frames) of each kept one
  std::size_t dropped;
};

const VerdictCase kVerdictCases[] = {
    {"one stray voiced frame opens nothing", "....X......X........X.........", {}, {}, 0},
    {"a word keeps its pre-roll and the hang-over",
     "....................XXXXXXXXXXXXXXXXXXXX...............",
     {},
     {{8, 47}},
     0},
    {"a click shorter than the shortest utterance is dropped",
     "..........XXXXXXXX.....................",
     {},
     {},
     1},
    {"a stray frame in the hang-over does not hold the utterance open",
     "..XXXXXXXXXXXXXXXXXXXX.......X.......................",
     {},
     {{0, 37}},
     0},
    {"two voiced frames in the hang-over go on with the utterance",
     "..XXXXXXXXXXXXXXXXXXXX.....XX.........................",
     {},
     {{0, 44}},
     0},
    {"a talker who never pauses is cut at the longest utterance",
     "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
     {0.3, 0.3, 0.3, 0.4},
     {{0, 20}, {20, 20}},
     0},
    {"a pre-roll longer than the longest utterance is cut to fit it",
     "..........XXXXXXXXXX",
     {0.3, 0.3, 0.02, 0.1},
     {{9, 5}, {14, 5}},
     0},
    {"a pause longer than the hang-over makes two utterances",
     "XXXXXXXXXXXXXXXXXXXX..................XXXXXXXXXXXXXXXXXXXX..................",
     {},
     {{0, 35}, {35, 38}},
     0},
};

TEST(UtteranceCutter, CutsFollowTheBounds) {
  for (const VerdictCase& vc : kVerdictCases) {
    UtteranceCutter c = cutter_start(vc.bounds);
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    std::size_t dropped = 0;
    const std::string v = vc.verdicts;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const Pcm16 frame(kVadFrame, static_cast<std::int16_t>(i));
      const CutStep step = cutter_feed(c, frame.data(), v[i] == 'X');
      if (step == CutStep::Dropped) ++dropped;
      if (step != CutStep::Utterance) continue;
      const Pcm16 u = cutter_take(c);
      ASSERT_EQ(u.size() % kVadFrame, 0u) << vc.name;
      cuts.emplace_back(static_cast<std::size_t>(u.front()), u.size() / kVadFrame);
      // Whole frames, in order, none twice.
      for (std::size_t f = 0; f < u.size() / kVadFrame; ++f)
        EXPECT_EQ(u[f * kVadFrame], static_cast<std::int16_t>(u.front() + f)) << vc.name;
    }
    EXPECT_EQ(cuts, vc.cuts) << vc.name;
    EXPECT_EQ(dropped, vc.dropped) << vc.name;
  }
}

}  // namespace
