// Hands-free listening's states on a fake clock, and the gate that keeps
// MERU from hearing its own sound, on a fake mixer clock.
#include "speech/hands_free_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plays tables of timed inputs into the hands-free state machine and into the gate, with every
// time passed in as a number, so no test waits. A machine case begins at time 0 and threads one
// state through its rows, so each row depends on those before it. The gate case polls one gate in
// 20 ms ticks and notes when audio first gets through after the last playback.
constexpr double kAwakeS = 30;

using I = HandsFreeInput;
using H = Wakefulness;

struct Event {
  // Counted from the case's start at 0, not from the row before. Woken at 6 with 30 s of awake
  // time, the state is still awake at 35.9 and asleep at exactly 36.
  double at;  // fake clock seconds
  I input;
  H wakefulness;  // after it
  // Not the same as being awake: asleep still reads the microphone, to hear the wake phrase, and a
  // capture stops the reading without changing the wakefulness.
  bool listens;   // hands-free reads the microphone after it
};

struct MachineCase {
  const char* name;
  ListenMode mode;
  H first;
  std::vector<Event> events;
};

// The times are worked from kAwakeS, so they must change with it. A command at 20 moves the end
// from 30 to 50, and a capture ending at 40 moves it to 70.
const MachineCase kMachineCases[] = {
    {"off stays off for phrases and time",
     ListenMode::Off,
     H::Off,
     {{1, I::WakePhrase, H::Off, false},
      {2, I::VerbSleep, H::Off, false},
      {3, I::SleepPhrase, H::Off, false},
      {100, I::Tick, H::Off, false},
      {101, I::VerbWake, H::Awake, true},
      {102, I::VerbOff, H::Off, false}}},
    {"wake mode: asleep until the wake phrase, asleep again after the awake time",
     ListenMode::Wake,
     H::Asleep,
     {{5, I::Tick, H::Asleep, true},
      {6, I::WakePhrase, H::Awake, true},
      {35.9, I::Tick, H::Awake, true},
      {36, I::Tick, H::Asleep, true}}},
    {"each command starts the awake time again",
     ListenMode::Wake,
     H::Asleep,
     {{0, I::WakePhrase, H::Awake, true},
      {20, I::Command, H::Awake, true},
      {45, I::Tick, H::Awake, true},
      {50, I::Tick, H::Asleep, true}}},
    {"a sleep phrase ends being awake at once",
     ListenMode::Wake,
     H::Asleep,
     {{0, I::WakePhrase, H::Awake, true},
      {1, I::SleepPhrase, H::Asleep, true},
      {2, I::Command, H::Asleep, true}}},
    {"always: awake from start-up and never timed out until a sleep phrase",
     ListenMode::Always,
     H::Awake,
     {{1000, I::Tick, H::Awake, true},
      {1001, I::SleepPhrase, H::Asleep, true},
      {1002, I::WakePhrase, H::Awake, true},
      {1033, I::Tick, H::Asleep, true}}},
    {"a capture takes the microphone and gives it back, and counts as a command",
     ListenMode::Wake,
     H::Asleep,
     {{0, I::WakePhrase, H::Awake, true},
      {25, I::CaptureBegins, H::Awake, false},
      {40, I::CaptureEnds, H::Awake, true},
      {69, I::Tick, H::Awake, true},
      {70, I::Tick, H::Asleep, true}}},
    {"asleep, a capture still gives the microphone back asleep",
     ListenMode::Wake,
     H::Asleep,
     {{1, I::CaptureBegins, H::Asleep, false}, {2, I::CaptureEnds, H::Asleep, true}}},
    {"the verbs: sleep, wake, toggle off and on, off",
     ListenMode::Always,
     H::Awake,
     {{1, I::VerbSleep, H::Asleep, true},
      {2, I::VerbWake, H::Awake, true},
      {3, I::VerbToggle, H::Off, false},
      {4, I::VerbToggle, H::Awake, true},
      {33, I::Tick, H::Awake, true},
      {34, I::Tick, H::Asleep, true}}},
};

TEST(HandsFreeState, EveryCaseFollowsItsStates) {
  for (const MachineCase& mc : kMachineCases) {
    HandsFreeState s = hands_free_begin(mc.mode, 0, kAwakeS);
    EXPECT_EQ(s.wakefulness, mc.first) << mc.name;
    for (const Event& e : mc.events) {
      s = hands_free_step(s, e.input, e.at, kAwakeS);
      EXPECT_EQ(s.wakefulness, e.wakefulness) << mc.name << " at " << e.at;
      EXPECT_EQ(hands_free_listens(s), e.listens) << mc.name << " at " << e.at;
    }
  }
}

// The fake mixer plays from `start` to `end`; audio is heard every 20 ms.
struct Playback {
  double start, end;
};

TEST(SelfSpeechGate, DropsAudioWhilePlayingAndForTheHoldOffAfterTheMixersEnd) {
  const struct {
    const char* name;
    double hold_off_s;
    std::vector<Playback> plays;
    // The last play's end plus the hold-off: 2.0 + 0.4 = 2.4. With two sentences the hold-off
    // counts from the second end, 3.0 + 0.4 = 3.4.
    double first_passing_after;  // the first audio heard after the last play
  } cases[] = {
      {"one sentence", 0.4, {{1.0, 2.0}}, 2.4},
      {"no hold-off", 0.0, {{1.0, 2.0}}, 2.0},
      {"a gap shorter than the hold-off between two sentences stays closed",
       0.4,
       {{1.0, 2.0}, {2.3, 3.0}},
       3.4},
  };
  for (const auto& c : cases) {
    SelfSpeechGate g{c.hold_off_s};
    // Below any tick's time, so a gate that never opens again fails the EXPECT_NEAR below.
    double first_after = -1;
    // 250 ticks of 20 ms reach 5 s, well past the latest opening at 3.4 s.
    for (int tick = 0; tick <= 250; ++tick) {
      const double now = tick * 0.02;
      bool playing = false;
      // tick * 0.02 can land a hair beside a bound; the slack makes a tick at the start count as
      // playing and one at the end as silent.
      for (const Playback& p : c.plays) playing |= now >= p.start - 1e-9 && now < p.end - 1e-9;
      // The gate learns only whether the mixer plays now, so it has to be asked on each tick, in
      // time order, to know when playing stopped.
      const bool passes = gate_passes(g, playing, now);
      if (playing) {
        EXPECT_FALSE(passes) << c.name << " at " << now;
      }
      if (now < c.plays.front().start - 1e-9) {
        EXPECT_TRUE(passes) << c.name << " at " << now;
      }
      if (passes && now > c.plays.back().start && first_after < 0) first_after = now;
    }
    // One tick of 20 ms, as the opening can fall between two ticks, plus a little for rounding.
    EXPECT_NEAR(first_after, c.first_passing_after, 0.021) << c.name;
  }
}

}  // namespace
