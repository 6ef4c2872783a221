#include "support/whisper_model.h"

#include <ggml.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;
constexpr std::int32_t kTextWords = 50257;  // byte-level BPE words; the rest are special tokens
constexpr std::int32_t kFtypeF16 = 1;
constexpr std::int32_t kF32 = 0, kF16 = 1;  // ggml tensor types
constexpr std::int32_t kAnswerId = 1000;

struct Rng {
  std::uint64_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 16);
  }
  float uniform(float a) { return (static_cast<float>(next() & 0xffffff) / 8388608.0f - 1.0f) * a; }
};

class Out {
 public:
  explicit Out(const std::string& path) : f_(path, std::ios::binary | std::ios::trunc) {
    if (!f_) throw std::runtime_error("cannot write " + path);
  }
  template <typename T>
  void put(T v) {
    f_.write(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void bytes(const void* p, std::size_t n) {
    f_.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
  }
  void finish(const std::string& path) {
    f_.close();
    if (!f_) throw std::runtime_error("cannot write " + path);
  }

 private:
  std::ofstream f_;
};

// Words of the vocabulary: every single byte first (as in the real one, so
// any text can be tokenised, and " " is there), then pieces of Chinese:
// whole characters and the first one or two bytes of one, which alone are
// broken UTF-8, as a real byte-level vocabulary has them.
std::vector<std::string> vocabulary(const TestModel& m, Rng& rng) {
  std::vector<std::string> words;
  // A toy vocabulary (fuzz seeds) has just the bytes.
  const std::int32_t count = std::min(kTextWords, std::max(m.dims.n_vocab, 256));
  words.reserve(count);
  for (int b = 0; b < 256; ++b) words.push_back(std::string(1, static_cast<char>(b)));
  while (static_cast<std::int32_t>(words.size()) < count) {
    if (static_cast<std::int32_t>(words.size()) == kAnswerId) {
      words.push_back(m.answer);
      continue;
    }
    const std::uint32_t cp = 0x4e00 + rng.next() % 0x5000;  // CJK unified ideographs
    std::string ch = {static_cast<char>(0xe0 | (cp >> 12)),
                      static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
                      static_cast<char>(0x80 | (cp & 0x3f))};
    const std::uint32_t kind = rng.next() % 8;
    if (kind == 0) ch.resize(1 + rng.next() % 2);  // half a character
    if (kind == 1) ch = " " + ch;
    words.push_back(ch);
  }
  return words;
}

// The value of one element of a tensor; `row` is the index along ne[1].
float value(const TestModel& m, const WhisperTensorShape& t, std::int64_t row, Rng& rng,
            std::int32_t eot) {
  const auto ends_with = [&](const std::string& tail) {
    return t.name.size() >= tail.size() &&
           t.name.compare(t.name.size() - tail.size(), tail.size(), tail) == 0;
  };
  const bool norm_weight = ends_with("ln.weight") || ends_with("ln_post.weight");
  if (m.weights == TestModel::Answer) {
    // The last norm of the decoder gives the same vector whatever came in;
    // the logits are then the token embeddings' sums: the end of text
    // scores highest, the answer next. The decoder may not end before its
    // first token, so it says the answer once and ends.
    if (t.name == "decoder.ln.weight") return 0.0f;
    if (t.name == "decoder.ln.bias") return 1.0f;
    if (t.name == "decoder.token_embedding.weight") {
      if (row == eot) return 0.5f;
      if (row == kAnswerId) return 0.4f;
      return rng.uniform(0.01f);
    }
  }
  if (norm_weight) return 1.0f;
  if (t.name.find(".bias") != std::string::npos) return 0.0f;
  return rng.uniform(t.is_matrix ? 0.05f : 0.1f);
}

}  // namespace

WhisperDims tiny_dims() { return {51865, 1500, 384, 6, 4, 448, 384, 6, 4, 80, kFtypeF16}; }
WhisperDims base_dims() { return {51865, 1500, 512, 8, 6, 448, 512, 8, 6, 80, kFtypeF16}; }
WhisperDims small_dims() { return {51865, 1500, 768, 12, 12, 448, 768, 12, 12, 80, kFtypeF16}; }
WhisperDims toy_dims() { return {300, 4, 4, 1, 1, 4, 4, 1, 1, 2, kFtypeF16}; }
WhisperDims test_dims() { return {51865, 1500, 64, 2, 1, 448, 64, 2, 1, 80, kFtypeF16}; }

void write_test_model(const std::string& path, const TestModel& m) {
  const WhisperDims& d = m.dims;
  Rng rng{0x9e3779b97f4a7c15ull ^ m.seed};
  Out out(path);
  out.put(kMagic);
  for (std::int32_t v :
       {d.n_vocab, d.n_audio_ctx, d.n_audio_state, d.n_audio_head, d.n_audio_layer, d.n_text_ctx,
        d.n_text_state, d.n_text_head, d.n_text_layer, d.n_mels, d.ftype})
    out.put(v);

  const std::int32_t n_fft = 201;
  out.put(d.n_mels);
  out.put(n_fft);
  std::vector<float> filters(static_cast<std::size_t>(d.n_mels) * n_fft);
  for (std::size_t i = 0; i < filters.size(); ++i)
    filters[i] = (i % n_fft) / 3 == (i / n_fft) ? 0.02f : 0.0f;  // one narrow band per mel
  out.bytes(filters.data(), filters.size() * sizeof(float));

  const std::vector<std::string> words = vocabulary(m, rng);
  out.put(static_cast<std::int32_t>(words.size()));
  for (const std::string& w : words) {
    out.put(static_cast<std::uint32_t>(w.size()));
    out.bytes(w.data(), w.size());
  }
  if (m.header_only) return out.finish(path);

  const std::int32_t eot = kTextWords;  // multilingual: the first special token
  std::vector<float> row;
  std::vector<ggml_fp16_t> half;
  for (const WhisperTensorShape& t : whisper_tensor_shapes(d)) {
    const std::int32_t n_dims =
        t.ne[2] > 1 ? 3 : (t.ne[1] > 1 || t.name.find("conv") != std::string::npos ? 2 : 1);
    const std::int32_t type = t.is_matrix ? kF16 : kF32;
    out.put(n_dims);
    out.put(static_cast<std::int32_t>(t.name.size()));
    out.put(type);
    for (int i = 0; i < n_dims; ++i) out.put(t.ne[i]);
    out.bytes(t.name.data(), t.name.size());
    row.resize(static_cast<std::size_t>(t.ne[0]));
    half.resize(row.size());
    for (std::int64_t r = 0; r < std::int64_t(t.ne[1]) * t.ne[2]; ++r) {
      for (float& v : row) v = value(m, t, r % t.ne[1], rng, eot);
      if (type == kF16) {
        ggml_fp32_to_fp16_row(row.data(), half.data(), static_cast<std::int64_t>(row.size()));
        out.bytes(half.data(), half.size() * sizeof(ggml_fp16_t));
      } else {
        out.bytes(row.data(), row.size() * sizeof(float));
      }
    }
  }
  out.finish(path);
}
