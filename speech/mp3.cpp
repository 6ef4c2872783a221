#include "speech/mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>

#include "base/stoppable_thread.h"

namespace {

struct LameFree {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// Speech needs little: 32 kbit/s mono keeps it clear at 22050 Hz, and the
// fast quality setting keeps encoding well below the length of the audio.
constexpr int kBitrate = 32;  // kbit/s
constexpr int kQuality = 7;   // 0 best .. 9 fastest

}  // namespace

struct Mp3Stream {
  std::unique_ptr<lame_global_flags, LameFree> gf;
  std::vector<std::uint8_t> mp3;  // written by the worker only, until `done`
  Status status;                  // the worker's outcome, read once `done`

  std::mutex mu;
  std::condition_variable cv;                    // blocks, the close or the stop came; done
  std::deque<std::vector<std::int16_t>> blocks;  // guarded by mu
  bool closed = false;                           // guarded by mu: no more blocks come
  bool done = false;                             // guarded by mu: the worker has flushed
  std::size_t fed = 0;                           // touched by the feeding thread only
  std::vector<std::int16_t> pending;             // fed, not yet handed over (feeder only)
  // Last: a stream dropped unfinished stops its worker (the rest of the
  // samples are not encoded) and waits for it before the rest goes.
  StoppableThread worker;

  // The engine makes blocks of a few milliseconds; handing over a fraction
  // of a second at a time keeps the worker's wake-ups few.
  static constexpr std::size_t kHandOver = 8192;  // samples

  void hand_over() {
    if (pending.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      blocks.push_back(std::move(pending));
    }
    pending.clear();
    cv.notify_one();
  }

  void encode(const std::vector<std::int16_t>& pcm) {
    static_assert(std::is_same_v<std::int16_t, short>);
    // LAME counts samples in an int; feed it in bounded pieces, each with
    // the worst-case room LAME documents (1.25 * samples + 7200 bytes).
    constexpr std::size_t kBlock = 1 << 16;
    for (std::size_t at = 0; at < pcm.size() && status.ok(); at += kBlock) {
      const std::size_t len = std::min(kBlock, pcm.size() - at);
      const std::size_t used = mp3.size();
      mp3.resize(used + len + len / 4 + 7200);
      const int wrote =
          lame_encode_buffer(gf.get(), pcm.data() + at, pcm.data() + at, static_cast<int>(len),
                             mp3.data() + used, static_cast<int>(mp3.size() - used));
      if (wrote < 0)
        status = Status::Error("LAME: encoding failed (" + std::to_string(wrote) + ")");
      mp3.resize(used + static_cast<std::size_t>(std::max(wrote, 0)));
    }
  }

  void flush() {
    const std::size_t used = mp3.size();
    mp3.resize(used + 7200);
    const int tail =
        lame_encode_flush(gf.get(), mp3.data() + used, static_cast<int>(mp3.size() - used));
    if (tail < 0) {
      status = Status::Error("LAME: flush failed (" + std::to_string(tail) + ")");
      return;
    }
    mp3.resize(used + static_cast<std::size_t>(tail));
    // The stream began with a placeholder frame; now that the length is
    // known it becomes the Info frame.
    std::uint8_t tag[2880];
    const std::size_t tag_len = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
    if (tag_len > 0 && tag_len <= mp3.size()) std::copy(tag, tag + tag_len, mp3.begin());
  }

  void run(const std::stop_token& stop) {
    for (;;) {
      std::vector<std::int16_t> block;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return stop.stop_requested() || closed || !blocks.empty(); });
        if (stop.stop_requested()) return;
        if (blocks.empty()) break;  // closed and drained
        block = std::move(blocks.front());
        blocks.pop_front();
      }
      encode(block);
    }
    if (status.ok()) flush();
    {
      std::lock_guard<std::mutex> lock(mu);
      done = true;
    }
    cv.notify_all();
  }

  // Hands over the rest and waits for the worker to encode and flush it.
  void close_and_wait() {
    hand_over();
    std::unique_lock<std::mutex> lock(mu);
    closed = true;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
  }
};

Status mp3_stream_start(int rate, std::shared_ptr<Mp3Stream>& out) {
  auto s = std::make_shared<Mp3Stream>();
  s->gf.reset(lame_init());
  if (!s->gf) return Status::Error("LAME: out of memory");
  lame_global_flags* gf = s->gf.get();
  lame_set_num_channels(gf, 1);
  lame_set_mode(gf, MONO);
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_brate(gf, kBitrate);
  lame_set_quality(gf, kQuality);
  lame_set_bWriteVbrTag(gf, 1);
  if (lame_init_params(gf) < 0)
    return Status::Error("LAME: cannot encode mono at " + std::to_string(rate) + " Hz");
  Mp3Stream* raw = s.get();
  raw->worker.start([raw](std::stop_token stop) { raw->run(stop); },
                    [raw] {
                      std::lock_guard<std::mutex> lock(raw->mu);
                      raw->cv.notify_all();
                    });
  out = std::move(s);
  return Status::Ok();
}

void mp3_stream_feed(Mp3Stream& s, const std::int16_t* samples, std::size_t count) {
  s.pending.insert(s.pending.end(), samples, samples + count);
  s.fed += count;
  if (s.pending.size() >= Mp3Stream::kHandOver) s.hand_over();
}

std::size_t mp3_stream_fed(const Mp3Stream& s) { return s.fed; }

Status mp3_stream_finish(Mp3Stream& s, std::vector<std::uint8_t>& mp3) {
  s.close_and_wait();
  if (!s.status) return s.status;
  mp3 = std::move(s.mp3);
  return Status::Ok();
}

Status encode_mp3(const SpeechAudio& audio, std::vector<std::uint8_t>& mp3) {
  mp3.clear();
  std::shared_ptr<Mp3Stream> stream;
  if (Status s = mp3_stream_start(audio.rate, stream); !s) return s;
  mp3_stream_feed(*stream, audio.samples.data(), audio.samples.size());
  return mp3_stream_finish(*stream, mp3);
}
