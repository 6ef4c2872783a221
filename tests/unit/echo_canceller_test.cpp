// The echo canceller over simulated rooms: it finds the delay, takes MERU's
// voice away, leaves the user's, and passes the microphone unchanged when
// nothing plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "speech/echo_canceller.h"
#include "speech/echo_delay.h"
#include "speech/playback_reference.h"
#include "support/echo_room.h"
#include "support/echo_run.h"
#include "support/room_audio.h"

namespace {

constexpr std::size_t kChunk = 960;

Pcm16 long_answer() {
  static const Pcm16 speech = spoken(
      "hao de, zhe shi yi duan hen chang de hui da, jin tian tian qi "
      "hen hao, wo men yi qi qu gong yuan san bu");
  return speech;
}

std::size_t at_s(double s) { return static_cast<std::size_t>(s * kPcmRate); }

TEST(EchoCanceller, CancelsMerusVoiceInEachRoom) {
  const Pcm16 played = long_answer();
  ASSERT_GT(played.size(), at_s(6));
  struct Case {
    const char* name;
    EchoRoom room;
    double least_erle_db;
  };
  const Case cases[] = {
      // Measured 2 to 6 s in: 22.8, 16.8, 21.4 and 22.5 dB.
      {"RT60 0.25 s", {0.25, 0.05, 0, 0.5, 30}, 18},
      {"RT60 0.6 s", {0.6, 0.05, 0, 0.5, 30}, 12},
      {"150 ms latency", {0.25, 0.15, 0, 0.5, 30}, 16},
      {"100 ppm drift", {0.25, 0.05, 100, 0.5, 30}, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pcm16 mic = room_echo(played, c.room);
    const CancelRun run = cancel_in_room(played, mic, kChunk);
    const double erle = attenuation_db(mic, run.out, at_s(2), at_s(6));
    std::printf("%s: ERLE %.1f dB (4-8 s %.1f dB), delay %zu\n", c.name, erle,
                attenuation_db(mic, run.out, at_s(4), at_s(8)), run.delay);
    EXPECT_GE(erle, c.least_erle_db);
    EXPECT_TRUE(run.cancels);
  }
}

TEST(EchoCanceller, MeasuresTheDelayWithinTenMilliseconds) {
  const Pcm16 played = long_answer();
  for (double latency : {0.02, 0.15, 0.4}) {
    SCOPED_TRACE(latency);
    EchoRoom room;
    room.rt60_s = 0.4;
    room.latency_s = latency;
    const CancelRun run = cancel_in_room(played, room_echo(played, room), kChunk);
    const double measured = static_cast<double>(run.delay - run.offset) / kPcmRate;
    EXPECT_NEAR(measured, latency, 0.010);
  }
}

// The output's latency changes under way (another device, a driver that
// buffers more): the canceller measures the new delay and cancels again.
TEST(EchoCanceller, FollowsADelayThatJumps) {
  const Pcm16 played = long_answer();
  EchoRoom before, after;
  before.latency_s = 0.05;
  after.latency_s = 0.3;
  const Pcm16 near = room_echo(played, before), far = room_echo(played, after);
  Pcm16 mic(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(at_s(3)));
  mic.insert(mic.end(), far.begin() + static_cast<std::ptrdiff_t>(at_s(3)), far.end());
  const CancelRun run = cancel_in_room(played, mic, kChunk);
  const double measured = static_cast<double>(run.delay - run.offset) / kPcmRate;
  EXPECT_NEAR(measured, after.latency_s, 0.010);
  EXPECT_TRUE(run.cancels);
  std::printf("after the jump: delay %.3f s, ERLE %.1f dB\n", measured,
              attenuation_db(mic, run.out, at_s(6), played.size()));
  EXPECT_GE(attenuation_db(mic, run.out, at_s(6), played.size()), 15);
}

// The microphone's clock and the speaker's drift apart (two devices, each
// with its own crystal): over a long answer the echo slides by hundreds of
// samples, and the canceller follows it without starting over.
TEST(EchoCanceller, FollowsClocksThatDriftApart) {
  Pcm16 played = long_answer();
  played.insert(played.end(), played.begin(), played.end());
  struct Case {
    double ppm;
    double least_erle_db;
  };
  // Measured from 8 s on: 21.1, 21.9, 11.4 and 10.8 dB; starting over at
  // each new delay instead, 9.8, 10.2, 7.6 and 7.6 dB.
  const Case cases[] = {{300, 15}, {-300, 15}, {1000, 9}, {-1000, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppm);
    EchoRoom room;
    room.drift_ppm = c.ppm;
    const Pcm16 mic = room_echo(played, room);
    const CancelRun run = cancel_in_room(played, mic, kChunk);
    const double erle = attenuation_db(mic, run.out, at_s(8), played.size());
    std::printf("%+.0f ppm: ERLE %.1f dB from 8 s on\n", c.ppm, erle);
    EXPECT_GE(erle, c.least_erle_db);
    EXPECT_TRUE(run.cancels);
  }
}

TEST(EchoCanceller, PassesTheMicrophoneUnchangedWhileNothingPlays) {
  const Pcm16 quiet(at_s(3), 0);
  const Pcm16 mic = room_noise(RoomNoise::Speech, 3.0);
  const CancelRun run = cancel_in_room(quiet, mic, kChunk);
  ASSERT_EQ(run.out.size(), mic.size());
  // The stream runs one canceller frame behind; the end of the last frame
  // is still inside.
  EXPECT_TRUE(std::equal(mic.begin(), mic.end() - kEchoFrame, run.out.begin()));
  EXPECT_FALSE(run.cancels);
}

// What is left of MERU's voice opens no utterance, however the room and the
// clocks move the echo: SDL's disk devices drift 2500 ppm apart, with no
// room between them, and a residue that grew as the echo slid away from
// the filter once stopped MERU's answer for a user.
TEST(EchoCanceller, MerusResidueOpensNoUtterance) {
  const Pcm16 played = spoken(
      "hao de, zhe shi yi duan hen chang de hui da, jin tian tian qi hen hao, wo men yi qi qu "
      "gong yuan san bu, kan kan hua cao shu mu");
  struct Case {
    const char* name;
    EchoRoom room;
  };
  const Case cases[] = {
      {"RT60 0.6 s, 150 ms, -1000 ppm", {0.6, 0.15, -1000, 0.5, 30}},
      {"bare, 2500 ppm", {0, 0.05, 2500, 0.5, 30}},
      {"bare, -2500 ppm", {0, 0.05, -2500, 0.5, 30}},
      {"bare, loud, 1500 ppm", {0, 0.05, 1500, 1.0, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> at = onsets_over_meru(played, room_echo(played, c.room), kChunk);
    EXPECT_TRUE(at.empty()) << "an utterance at " << at.front() << " s";
  }
}

// MERU plays, but the microphone does not hear it (headphones, or SDL's
// disk devices in the end-to-end tests) while the user talks: a voice that
// is not MERU's must not pass for its echo, else the canceller's filter and
// preprocessor run over the user's phrase (a wake phrase was lost so).
TEST(EchoCanceller, PassesTheUserUnchangedWhenMerusSoundIsNotHeard) {
  const Pcm16 played = long_answer();
  const Pcm16 first = spoken("dian nao xing lai");
  const Pcm16 then = spoken("si da te dian");
  struct Case {
    double user_s;  // when the user begins, after MERU
    double noise_rms;
  };
  // 0.8 s into a noiseless stream once measured a delay of 0.5 s.
  const Case cases[] = {{0.3, 0}, {0.8, 0}, {1.5, 0}, {0.8, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.user_s << " s, noise " << c.noise_rms);
    EchoRoom unheard;
    unheard.gain = 0;
    unheard.rt60_s = 0;
    unheard.noise_rms = c.noise_rms;
    Pcm16 mic = room_echo(played, unheard);
    mic.resize(mic.size() / kChunk * kChunk);  // whole chunks: all of it is passed on
    mix_into(mic, first, at_s(c.user_s), 20);
    mix_into(mic, then, at_s(c.user_s + 2.5), 20);
    const CancelRun run = cancel_in_room(played, mic, kChunk);
    EXPECT_EQ(run.delay, 0u);
    EXPECT_TRUE(std::equal(mic.begin(), mic.end() - kEchoFrame, run.out.begin()));
  }
}

}  // namespace
