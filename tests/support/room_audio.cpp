/*
 * Builds test audio by running espeak-ng and sox through the shell and mixing the results in
 * memory. Each command writes raw samples into a Scratch folder, run_to_raw loads them, and the
 * folder goes when the calling function returns, so only the samples outlive it. spoken() also
 * supplies the sentences for the Speech kind of room_noise(). mix_into() then lays speech over
 * such a bed, using rms() to set the level.
 */
#include "support/room_audio.h"

#include <stdlib.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// A scratch folder of its own (the benchmarks use these fixtures too, without
// the test framework's TempDir).
struct Scratch {
  std::string path;
  Scratch() {
    // mkdtemp overwrites the X's in place, so the string must be writable and holds the real
    // folder name afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "meru-room-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    path = templ;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Makes one shell word of any text: a single quote inside closes the quoting, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Pcm16 read_raw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Pcm16 out(bytes.size() / 2);
  // Low byte first: the bytes 34 12 (hex) give 0x1234, and ff ff gives -1. The casts to unsigned
  // keep a low byte of 0x80 or more from spreading its sign over the high byte.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                       (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

Pcm16 run_to_raw(const std::string& pipeline_to_file, const std::string& file) {
  if (std::system(pipeline_to_file.c_str()) != 0)
    throw std::runtime_error("fixture command failed: " + pipeline_to_file);
  return read_raw(file);
}

constexpr const char* kRaw16k = " -r 16000 -c 1 -b 16 -e signed-integer -t raw ";

}  // namespace

const char* room_noise_name(RoomNoise n) {
  switch (n) {
    case RoomNoise::Silence:
      return "silence";
    case RoomNoise::White:
      return "white";
    case RoomNoise::Brown:
      return "brown";
    case RoomNoise::Speech:
      return "speech";
  }
  return "?";
}

Pcm16 spoken(const std::string& text, const std::string& voice) {
  Scratch dir;
  const std::string raw = dir.file("spoken.raw");
  // silence 1 0.01 1%: strips the lead-in; reverse twice strips the tail.
  return run_to_raw("espeak-ng -v " + quoted(voice) + " --stdout " + quoted(text) +
                        " 2>/dev/null | sox -q -t wav - " + kRaw16k + quoted(raw) +
                        " silence 1 0.01 1% reverse silence 1 0.01 1% reverse",
                    raw);
}

Pcm16 room_noise(RoomNoise kind, double seconds) {
  // Samples at 16 kHz: 0.5 seconds gives 8000.
  const std::size_t n = static_cast<std::size_t>(seconds * 16000);
  if (kind == RoomNoise::Silence) return Pcm16(n, 0);
  Scratch dir;
  const std::string raw = dir.file("noise.raw");
  if (kind == RoomNoise::Speech) {
    // A television in the room: a news reader's English sentences, each
    // followed by a breath of a pause, looped to length.
    const char* const sentences[] = {
        "Good evening, tonight the weather turns cold in the north.",
        "Rain is expected along the coast.",
        "The city council met today to discuss the new bridge.",
        "Traffic was slow on the main roads.",
        "Markets closed higher after a quiet week of trading.",
    };
    Pcm16 out;
    // The length is checked only after a full round of sentences, so `out` usually overshoots; the
    // resize below cuts it to exactly `n`, perhaps in the middle of a word.
    while (out.size() < n)
      for (const char* sentence : sentences) {
        const Pcm16 one = spoken(sentence, "en-us");
        out.insert(out.end(), one.begin(), one.end());
        // 9600 zero samples, 0.6 seconds.
        out.insert(out.end(), 16000 * 6 / 10, 0);
      }
    out.resize(n);
    return out;
  }
  // -R: sox's repeatable mode, the same noise every run.
  const std::string colour = kind == RoomNoise::White ? "whitenoise" : "brownnoise";
  return run_to_raw("sox -R -q -n " + std::string(kRaw16k) + quoted(raw) + " synth " +
                        std::to_string(seconds) + " " + colour + " vol 0.1",
                    raw);
}

double rms(const Pcm16& a, std::size_t begin, std::size_t end) {
  // Brings the default end, SIZE_MAX, down to the real length; an empty range then gives 0 instead
  // of a division by zero.
  end = std::min(end, a.size());
  if (begin >= end) return 0;
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(a[i]) * a[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

Placed mix_into(Pcm16& bed, const Pcm16& speech, std::size_t at, double snr_db) {
  const double bed_level = rms(bed);
  const double speech_level = rms(speech);
  // Decibels of amplitude, hence the 20: with a bed at RMS 100, speech at 1000 and 20 dB wanted,
  // the gain is 100 * 10 / 1000 = 1. Both levels are taken over the whole buffers before any
  // sample changes.
  const double gain = bed_level > 0 && speech_level > 0
                          ? bed_level * std::pow(10.0, snr_db / 20) / speech_level
                          : 1.0;
  // Speech that runs past the end of the bed is cut off there; the bed never grows.
  const std::size_t end = std::min(bed.size(), at + speech.size());
  for (std::size_t i = at; i < end; ++i) {
    const double v = bed[i] + gain * speech[i - at];
    // Loud sums saturate instead of wrapping round: 30000 + 5000 is stored as 32767.
    bed[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return {at, end};
}

void write_raw(const std::string& path, const Pcm16& audio) {
  std::ofstream out(path, std::ios::binary);
  for (std::int16_t s : audio) {
    const auto u = static_cast<std::uint16_t>(s);
    // The same byte order as read_raw expects, whatever the host's own.
    out.put(static_cast<char>(u & 0xff));
    out.put(static_cast<char>(u >> 8));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}
