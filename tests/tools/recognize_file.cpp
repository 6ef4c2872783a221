// Recognises one recording with the local recogniser exactly as a capture
// hands it over, for the real-model tests and benchmarks: prints the
// recogniser's own text, the line the assistant makes of it (heard_from),
// and what was set for whisper.cpp, so that another whisper.cpp front end
// can be run the same way on the same samples.
//
//   recognize_file MODEL AUDIO.raw [THREADS [TIMES]]
//
// AUDIO.raw: 16 kHz mono signed 16-bit little-endian samples. Prints
//   raw: TEXT           the recogniser's text, as whisper.cpp wrote it
//   heard: TEXT         the cleaned line, or "(unintelligible)"
//   no_speech: P        whisper's belief in no speech, 0 to 1
//   audio_ctx: N        the encoder positions the recording was given
//   prompt: TEXT        the text the decoder was primed with
//   load_s: S           the load of the model, in seconds
//   recognize_s: S...   each recognition, in seconds (TIMES of them, one
//                       right after another; the first also sets up the
//                       decoder's buffers)
// Exits 1 when the model cannot be loaded or the recogniser fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "speech/heard.h"
#include "speech/recognize_local.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

bool read_pcm(const char* path, Pcm16& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  out.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: recognize_file MODEL AUDIO.raw [THREADS [TIMES]]\n");
    return 2;
  }
  Pcm16 audio;
  if (!read_pcm(argv[2], audio)) {
    std::fprintf(stderr, "recognize_file: cannot read %s\n", argv[2]);
    return 1;
  }
  LocalRecognizer::Options options;
  if (argc >= 4) options.threads = std::stoi(argv[3]);
  const int times = argc >= 5 ? std::max(1, std::stoi(argv[4])) : 1;
  const auto loading = Clock::now();
  LocalRecognizer recognizer(argv[1], options);
  if (Status s = recognizer.ready(); !s) {
    std::fprintf(stderr, "recognize_file: %s\n", s.message.c_str());
    return 1;
  }
  const double load_s = seconds_since(loading);
  Recognition r;
  std::string recognize_s;
  for (int i = 0; i < times; ++i) {
    const auto recognizing = Clock::now();
    r = recognizer.recognize(audio);
    char took[32];
    std::snprintf(took, sizeof took, "%s%.3f", i ? " " : "", seconds_since(recognizing));
    recognize_s += took;
    if (r.kind == Recognition::Failed) {
      std::fprintf(stderr, "recognize_file: %s\n", r.text.c_str());
      return 1;
    }
  }
  const Heard heard = heard_from(r, "");
  std::printf("raw: %s\n", r.text.c_str());
  std::printf("heard: %s\n",
              heard.kind == Heard::Kind::Text ? heard.text.c_str() : "(unintelligible)");
  std::printf("no_speech: %.3f\n", static_cast<double>(r.no_speech));
  // Every Whisper model's full window is 1500 positions (30 s).
  std::printf("audio_ctx: %d\n", shortened_audio_context(audio.size(), 1500));
  std::printf("prompt: %s\n", kLocalInitialPrompt);
  std::printf("load_s: %.3f\nrecognize_s: %s\n", load_s, recognize_s.c_str());
  return 0;
}
