#pragma once
// Room audio made at test time: spoken commands from espeak-ng, noise from
// sox, mixed at a chosen signal-to-noise ratio. Nothing is committed; each
// fixture is a few seconds of 16 kHz mono signed 16-bit samples.
#include <cstdint>
#include <string>
#include <vector>

#include "core/speech_seams.h"

enum class RoomNoise { Silence, White, Brown, Speech };
const char* room_noise_name(RoomNoise n);

// `text` spoken by espeak-ng with `voice` at 16 kHz, trimmed of the lead-in
// and trailing silence espeak-ng adds. Throws std::runtime_error when a tool
// is missing or fails.
Pcm16 spoken(const std::string& text, const std::string& voice = "cmn-latn-pinyin");

// `seconds` of noise of the kind (Speech: an English news reader talking on
// without pauses, the television in the room), at a fixed level. The same
// arguments give the same samples.
Pcm16 room_noise(RoomNoise kind, double seconds);

// Where a command was put into a fixture, in samples.
struct Placed {
  std::size_t begin = 0, end = 0;
};

// Adds `speech` into `bed` at sample `at`, scaled so that its RMS over the
// bed's RMS is `snr_db` (a silent bed takes the speech at its own level).
// Returns where it went.
Placed mix_into(Pcm16& bed, const Pcm16& speech, std::size_t at, double snr_db);

double rms(const Pcm16& a, std::size_t begin = 0, std::size_t end = SIZE_MAX);

// Writes the samples raw (SDL's disk microphone reads such a file).
void write_raw(const std::string& path, const Pcm16& audio);
