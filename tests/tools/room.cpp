// A room between SDL's disk speaker and disk microphone, for the tests of
// the echo canceller: what MERU plays comes back to its microphone through
// a loudspeaker and the room, and a user may talk too.
//
//   room SPEAKER_FIFO MIC_FIFO [options]
//     --rt60 S          reverberation time (0: the direct sound only)
//     --latency S       more delay between playback and the microphone
//     --drift PPM       the microphone's clock runs this much fast
//     --noise RMS       white noise of the room
//     --gain G          the echo's level (direct sound), 1: as played
//     --say FILE@T      a phrase (16 kHz mono S16 raw) at second T
//     --say FILE+D      a phrase D seconds into the next playback after the last phrase
//     --speaker-out F   what MERU played (its own rate, mono S16)
//     --mic-chunk BYTES the microphone in whole chunks of BYTES, its pipe held open
//
// It reads the speaker (22050 Hz mono S16, app/media.h) as it comes and
// writes the microphone (16 kHz) sample for sample with it, so the room
// runs at the pace of the two devices; the pipes are kept small, so the
// delay stays near a real one. SDL's disk capture ends for good on a short
// read: the room writes as long as the speaker plays, and a microphone
// closed and opened again is written anew. SDL's disk capture under wine
// reads once per buffer without waiting for a whole one, and takes the end
// of a pipe nobody writes for the end of the file: with --mic-chunk (the
// capture's buffer) the room holds the microphone's pipe open from the
// start and writes whole chunks, each in one write (atomic up to PIPE_BUF),
// so that every read finds whole ones. Its output lines, on stdout:
//   onset SECONDS        playback began after quiet (speaker time)
//   phrase N SECONDS     phrase N was put in (speaker time)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/echo_room.h"

namespace {

constexpr double kSpeakerRate = 22050;
constexpr double kMicRate = 16000;
constexpr int kSoundLevel = 300;           // a speaker sample above this is sound
constexpr double kQuietBeforeOnset = 0.5;  // seconds of quiet before an onset
constexpr double kResampleTaps = 17;       // the resampler looks this far ahead

struct Phrase {
  std::vector<std::int16_t> samples;
  bool relative = false;
  double seconds = 0;       // at, or into the next playback
  std::int64_t start = -1;  // microphone sample it begins at, once known
};

std::vector<std::int16_t> read_raw(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: room SPEAKER_FIFO MIC_FIFO [--rt60 S] [--latency S] [--drift PPM] "
               "[--noise RMS] [--gain G] [--say FILE@T|FILE+D]... [--speaker-out F] "
               "[--mic-chunk BYTES]\n");
  std::exit(2);
}

// A write that waits this long finds nobody reading (a reader takes a chunk
// each capture period, 64 ms).
constexpr int kNobodyReadsMs = 500;

// The microphone's pipe held open by the room (--mic-chunk): whole chunks;
// while nobody reads, they are dropped without waiting until the pipe takes
// one again (what it holds then is at most two chunks of the room's quiet).
class ChunkedMicPipe {
 public:
  ChunkedMicPipe(const std::string& path, std::size_t chunk_bytes) : chunk_(chunk_bytes / 2) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);  // a reader too: never blocks, never ends
    if (fd_ < 0) {
      std::perror("room: microphone");
      std::exit(1);
    }
    ::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(std::max<std::size_t>(4096, chunk_bytes)));
  }
  void write(const std::vector<std::int16_t>& s) {
    pending_.insert(pending_.end(), s.begin(), s.end());
    std::size_t at = 0;
    for (; pending_.size() - at >= chunk_; at += chunk_) write_chunk(pending_.data() + at);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }

 private:
  void write_chunk(const std::int16_t* p) {
    const std::size_t bytes = chunk_ * 2;
    for (;;) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n == static_cast<ssize_t>(bytes)) {
        reading_ = true;
        return;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN && reading_) {
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, kNobodyReadsMs) > 0) continue;
        reading_ = false;
      }
      return;  // dropped
    }
  }

  std::size_t chunk_;
  int fd_ = -1;
  bool reading_ = false;
  std::vector<std::int16_t> pending_;
};

class MicPipe {
 public:
  explicit MicPipe(std::string path) : path_(std::move(path)) {}
  // Writes the samples if a microphone reads; drops them otherwise.
  void write(const std::vector<std::int16_t>& s) {
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd_ < 0) return;
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      ::fcntl(fd_, F_SETPIPE_SZ, 4096);
    }
    const char* p = reinterpret_cast<const char*>(s.data());
    std::size_t left = s.size() * 2;
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // the microphone closed: open it again when it comes back
        ::close(fd_);
        fd_ = -1;
        return;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string speaker_path = argv[1];
  double rt60 = 0, latency = 0, drift = 0, noise = 0, gain = 0.5;
  std::vector<Phrase> phrases;
  std::FILE* speaker_out = nullptr;
  std::size_t mic_chunk = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage();
    const std::string v = argv[++i];
    if (a == "--rt60")
      rt60 = std::atof(v.c_str());
    else if (a == "--latency")
      latency = std::atof(v.c_str());
    else if (a == "--drift")
      drift = std::atof(v.c_str());
    else if (a == "--noise")
      noise = std::atof(v.c_str());
    else if (a == "--gain")
      gain = std::atof(v.c_str());
    else if (a == "--mic-chunk")
      mic_chunk = static_cast<std::size_t>(std::atol(v.c_str())) & ~std::size_t{1};
    else if (a == "--speaker-out")
      speaker_out = std::fopen(v.c_str(), "wb");
    else if (a == "--say") {
      const std::size_t mark = v.find_last_of("@+");
      if (mark == std::string::npos) usage();
      Phrase p;
      p.samples = read_raw(v.substr(0, mark));
      p.relative = v[mark] == '+';
      p.seconds = std::atof(v.c_str() + mark + 1);
      if (!p.relative) p.start = static_cast<std::int64_t>(p.seconds * kMicRate);
      phrases.push_back(std::move(p));
    } else {
      usage();
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int speaker = ::open(speaker_path.c_str(), O_RDONLY);  // waits for MERU's output
  if (speaker < 0) {
    std::perror("room: speaker");
    return 1;
  }
  ::fcntl(speaker, F_SETPIPE_SZ, 4096);
  if (mic_chunk > 4096) usage();  // whole chunks only as far as a pipe writes them at once
  std::optional<ChunkedMicPipe> chunked;
  std::optional<MicPipe> plain;
  if (mic_chunk > 0)
    chunked.emplace(argv[2], mic_chunk);
  else
    plain.emplace(argv[2]);

  EchoRoom room;
  room.rt60_s = rt60;
  room.gain = gain;
  const std::vector<double> h = room_impulse_response(room, kMicRate);
  const std::size_t delay = static_cast<std::size_t>(latency * kMicRate);
  std::vector<double> history(h.size() + delay, 0.0);  // played, at the mic's rate, newest last
  std::size_t newest = 0;                              // ring position of the newest
  std::mt19937 rng(11);
  std::normal_distribution<double> normal(0, 1);

  const double step =
      kSpeakerRate / kMicRate * (1 + drift * 1e-6);  // speaker samples per mic sample
  double want = 0;                                   // speaker time of the next microphone sample
  std::int64_t heard = 0;                            // speaker samples read
  std::int64_t written = 0;                          // microphone samples made
  std::int64_t last_sound = -1000000;
  std::vector<double> played;     // the speaker's latest samples, for the resampler
  std::size_t next_relative = 0;  // the phrase waiting for an onset
  std::size_t phrase_printed = 0;
  std::vector<std::int16_t> out;
  std::int16_t block[1024];
  for (;;) {
    const ssize_t n = ::read(speaker, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (speaker_out) std::fwrite(block, 1, static_cast<std::size_t>(n), speaker_out);
    for (ssize_t i = 0; i < n / 2; ++i, ++heard) {
      const double x = block[i];
      if (std::abs(block[i]) > kSoundLevel) {
        if (heard - last_sound > kQuietBeforeOnset * kSpeakerRate) {
          std::printf("onset %.3f\n", heard / kSpeakerRate);
          while (next_relative < phrases.size() &&
                 (!phrases[next_relative].relative || phrases[next_relative].start >= 0))
            ++next_relative;
          if (next_relative < phrases.size()) {
            Phrase& p = phrases[next_relative];
            const bool after_last =
                next_relative == 0 || phrases[next_relative - 1].start < 0 ||
                written >= phrases[next_relative - 1].start +
                               static_cast<std::int64_t>(phrases[next_relative - 1].samples.size());
            if (after_last)
              p.start = static_cast<std::int64_t>((heard / kSpeakerRate + p.seconds) * kMicRate);
          }
        }
        last_sound = heard;
      }
      // Every microphone sample far enough behind this speaker sample for
      // the resampler's taps.
      played.push_back(x);
      while (want + kResampleTaps <= static_cast<double>(heard)) {
        const double at =
            want - static_cast<double>(heard + 1 - static_cast<std::int64_t>(played.size()));
        const double value =
            band_limited_at(played.data(), played.size(), at, kMicRate / kSpeakerRate * 0.95);
        newest = (newest + 1) % history.size();
        history[newest] = value;
        double echo = 0;
        for (std::size_t k = 0; k < h.size(); ++k)
          echo += h[k] * history[(newest + history.size() - delay - k) % history.size()];
        double v = echo + noise * normal(rng);
        for (std::size_t p = 0; p < phrases.size(); ++p) {
          const Phrase& ph = phrases[p];
          if (ph.start < 0 || written < ph.start) continue;
          const std::int64_t at = written - ph.start;
          if (at >= static_cast<std::int64_t>(ph.samples.size())) continue;
          if (at == 0 && p >= phrase_printed) {
            std::printf("phrase %zu %.3f\n", p, written / kMicRate);
            phrase_printed = p + 1;
          }
          v += ph.samples[static_cast<std::size_t>(at)];
        }
        out.push_back(
            static_cast<std::int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, v)))));
        ++written;
        want += step;
      }
    }
    if (played.size() > 4096) played.erase(played.begin(), played.end() - 64);
    std::fflush(stdout);
    if (out.size() >= 256) {
      if (chunked)
        chunked->write(out);
      else
        plain->write(out);
      out.clear();
    }
  }
  if (speaker_out) std::fclose(speaker_out);
  return 0;
}
