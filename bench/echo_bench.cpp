// The echo canceller over simulated rooms (tests/support/echo_room.h):
// echo return loss enhancement per room 2 to 6 s into MERU's speech, how
// much the user's voice talking over it loses, and the processor time the
// canceller takes per second of audio, against the same stream passed on
// while nothing plays. Then how soon hands-free listening finds the user's
// onset over MERU (the utterance that stops it), and how many onsets MERU's
// residue alone opens.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "speech/echo_canceller.h"
#include "support/echo_room.h"
#include "support/echo_run.h"
#include "support/room_audio.h"

namespace {

constexpr std::size_t kChunk = 960;

std::size_t at_s(double s) { return static_cast<std::size_t>(s * kPcmRate); }

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main() {
  const Pcm16 played = spoken(
      "hao de, zhe shi yi duan hen chang de hui da, jin tian tian qi hen hao, wo men yi qi qu "
      "gong yuan san bu, kan kan hua cao shu mu");
  const Pcm16 user = spoken("dian nao xiu xi");
  struct Room {
    const char* name;
    EchoRoom room;
  };
  const Room rooms[] = {
      {"RT60 0.25 s", {0.25, 0.05, 0, 0.5, 30}},
      {"RT60 0.6 s", {0.6, 0.05, 0, 0.5, 30}},
      {"150 ms latency", {0.25, 0.15, 0, 0.5, 30}},
      {"+100 ppm drift", {0.25, 0.05, 100, 0.5, 30}},
      {"+300 ppm drift", {0.25, 0.05, 300, 0.5, 30}},
      {"-1000 ppm drift", {0.25, 0.05, -1000, 0.5, 30}},
      // SDL's disk devices: two clocks far apart, no room between them.
      {"2500 ppm, bare", {0, 0.05, 2500, 0.5, 30}},
      // The end-to-end table's room without a user, and MERU twice as loud.
      {"all three", {0.6, 0.15, 100, 0.5, 30}},
      {"loud echo", {0.6, 0.05, 0, 1.0, 30}},
  };
  std::printf("%-16s %10s %16s %14s %14s\n", "room", "ERLE dB", "user loses dB",
              "onset s (p50, max)", "false onsets");
  for (const Room& r : rooms) {
    const Pcm16 echo = room_echo(played, r.room);
    const CancelRun alone = cancel_in_room(played, echo, kChunk);
    // The user at their own level, 3 s in, over the echo.
    Pcm16 mic = echo;
    const std::size_t begin = at_s(3);
    const std::size_t end = std::min(mic.size(), begin + user.size());
    for (std::size_t i = begin; i < end; ++i)
      mic[i] =
          static_cast<std::int16_t>(std::max(-32768, std::min(32767, mic[i] + user[i - begin])));
    const CancelRun over = cancel_in_room(played, mic, kChunk);
    // What the user's voice added to the output.
    double user_e = 0, kept_e = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double u = user[i - begin];
      const double k = double(over.out[i]) - double(alone.out[i]);
      user_e += u * u;
      kept_e += k * k;
    }
    // Onsets over MERU alone are false ones; over the user, the first one
    // after the user began is theirs (none: 9 s). The user begins at
    // several points of MERU's answer, once the canceller has converged.
    std::vector<double> after;
    for (double start = 2.25; start < 5.5; start += 0.25) {
      Pcm16 talk = echo;
      const std::size_t from = at_s(start);
      for (std::size_t i = from; i < std::min(talk.size(), from + user.size()); ++i)
        talk[i] =
            static_cast<std::int16_t>(std::max(-32768, std::min(32767, talk[i] + user[i - from])));
      double found = 9;
      for (double t : onsets_over_meru(played, talk, kChunk))
        if (t >= start - 0.05) {
          found = t - start;
          break;
        }
      after.push_back(found);
    }
    std::sort(after.begin(), after.end());
    std::printf("%-16s %10.1f %16.1f %8.2f %5.2f %14zu\n", r.name,
                attenuation_db(echo, alone.out, at_s(2), at_s(6)),
                10 * std::log10((user_e + 1) / (kept_e + 1)), after[after.size() / 2], after.back(),
                onsets_over_meru(played, echo, kChunk).size());
  }
  // Processor time per audio second: cancelling MERU's speech, and passing
  // the microphone on while nothing plays.
  const Pcm16 echo = room_echo(played, rooms[0].room);
  const Pcm16 quiet(played.size(), 0);
  const double audio_s = static_cast<double>(played.size()) / kPcmRate;
  double t0 = cpu_seconds();
  (void)cancel_in_room(played, echo, kChunk);
  const double cancelling = cpu_seconds() - t0;
  t0 = cpu_seconds();
  (void)cancel_in_room(quiet, echo, kChunk);
  const double passing = cpu_seconds() - t0;
  std::printf("CPU while MERU speaks: %.2f %% of one core with the canceller, %.2f %% passing on\n",
              100 * cancelling / audio_s, 100 * passing / audio_s);
  return 0;
}
