// Checking a whisper model file before whisper.cpp loads it: the header,
// the mel filters, the vocabulary and every tensor with all of its data.
#include "speech/model_check.h"

#include <ggml.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/regular_file.h"

namespace {

// The field is read in the machine's own byte order, so on a little-endian machine this matches a
// file that starts with the bytes 6c 6d 67 67.
constexpr std::uint32_t kGgmlMagic = 0x67676d6c;  // "ggml", little-endian

// Longest vocabulary entry accepted. Whisper's byte-level tokens are a few
// dozen bytes at most; the loader makes room for whatever length a word
// claims before it reads it, so the claim is bounded here (by the bytes
// left, too).
constexpr std::uint32_t kMaxWordBytes = 1024;
// Tensor data is skipped in steps a `long` holds (32 bits on Windows).
constexpr std::uint64_t kSkipStep = 1u << 30;

// Reads the open file from its start, knowing its size and keeping the
// position itself: no system call per field, only the stream's reads and
// one seek per tensor.
class ModelReader {
 public:
  // The stream must stand at its start, because at_ begins at 0 and is never compared with the
  // stream's real position. The reader does not close it.
  ModelReader(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}
  std::uint64_t size() const { return size_; }
  std::uint64_t at() const { return at_; }
  // Cannot wrap below zero: at_ only advances after a check that the bytes fit in size_.
  std::uint64_t left() const { return size_ - at_; }

  template <typename T>
  bool read(T& v) {
    return read_raw(&v, sizeof(T));
  }
  // The length is compared with the bytes left before the string grows, so a claim larger than the
  // rest of the file allocates nothing. A length of 0 succeeds with an empty string.
  bool read_bytes(std::string& out, std::uint64_t n) {
    if (left() < n) return false;
    out.resize(static_cast<std::size_t>(n));
    return read_raw(out.data(), static_cast<std::size_t>(n));
  }
  // Seeking past the end of a file can succeed, so the comparison with left() is what notices
  // missing data. With 2.5 GiB to skip, the steps are 1, 1 and 0.5 GiB. After a failed seek at_
  // may no longer match the stream, so reading must stop there.
  bool skip(std::uint64_t n) {
    if (left() < n) return false;
    for (std::uint64_t rest = n; rest > 0;) {
      const std::uint64_t step = std::min(rest, kSkipStep);
      if (std::fseek(f_, static_cast<long>(step), SEEK_CUR) != 0) return false;
      rest -= step;
    }
    at_ += n;
    return true;
  }

 private:
  bool read_raw(void* out, std::size_t n) {
    if (left() < n || std::fread(out, 1, n, f_) != n) return false;
    at_ += n;
    return true;
  }
  std::FILE* f_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

bool within(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// Dimensions no whisper model has are refused before anything is allocated
// for them: a foreign file that happens to start with "ggml" must not make
// the loader reserve gigabytes.
std::string implausible(const WhisperDims& d) {
  if (!within(d.n_vocab, 1, 1 << 20)) return "n_vocab";
  if (!within(d.n_audio_ctx, 1, 1 << 16)) return "n_audio_ctx";
  if (!within(d.n_audio_state, 1, 1 << 14)) return "n_audio_state";
  // The range test comes first so that the remainder never divides by zero. 384 states over 6
  // heads pass; over 7 they leave a remainder of 6 and are refused.
  if (!within(d.n_audio_head, 1, 1 << 10) || d.n_audio_state % d.n_audio_head)
    return "n_audio_head";
  if (!within(d.n_audio_layer, 1, 256)) return "n_audio_layer";
  if (!within(d.n_text_ctx, 1, 1 << 16)) return "n_text_ctx";
  // Equality with n_audio_state also gives this field its bounds, and it lets the cross-attention
  // tensors be described with a single width.
  if (d.n_text_state != d.n_audio_state) return "n_text_state";
  if (!within(d.n_text_head, 1, 1 << 10) || d.n_text_state % d.n_text_head) return "n_text_head";
  if (!within(d.n_text_layer, 1, 256)) return "n_text_layer";
  if (!within(d.n_mels, 1, 512)) return "n_mels";
  // The quantisation version is stored as a multiple of the factor on top of the type: with a
  // factor of 1000, 2007 means version 2, type 7. The sign needs its own test because -1000 has
  // remainder 0.
  if (!within(d.ftype % GGML_QNT_VERSION_FACTOR, 0, 64) || d.ftype < 0) return "ftype";
  return "";
}

// The range is tested before the cast, since ggml looks the type up in a table. Types that ggml
// has retired have a block size of 0; refusing them here keeps the caller's remainder by block
// size from dividing by zero.
bool valid_tensor_type(std::int32_t t) {
  if (t < 0 || t >= GGML_TYPE_COUNT) return false;
  const auto type = static_cast<ggml_type>(t);
  return ggml_blck_size(type) > 0 && ggml_type_size(type) > 0;
}

// What stands in the model's place when it is no regular file to read.
std::string what_stands_there(const OpenedFile& opened) {
  // An open error decides first; the kind of file matters only when there was none.
  switch (opened.error) {
    case 0:
      break;
    case ENOENT:
    case ENOTDIR:
      return "is missing";
    case ENXIO:  // a socket, or a FIFO nobody writes to as O_WRONLY would see
      return "is a socket, not a model file";
    default:
      return std::string("cannot be read (") + std::strerror(opened.error) + ")";
  }
  switch (opened.kind) {
    case FileKind::folder:
      return "is a folder, not a model file";
    case FileKind::fifo:
      return "is a FIFO, not a model file";
    case FileKind::device:
      return "is a device, not a model file";
    case FileKind::socket:
      return "is a socket, not a model file";
    default:
      return "is not a regular file";
  }
}

}  // namespace

Status speech_model_problem(const std::string& path, const std::string& what) {
  return Status::Error("the speech model " + path + " " + what);
}

OpenedModel open_model_file(const std::string& path) {
  const OpenedFile opened = open_regular_file(path);
  OpenedModel m;
  m.file = opened.file;
  m.size = opened.size;
  if (!m.file) m.status = speech_model_problem(path, what_stands_there(opened));
  return m;
}

// The names are the keys check_open_model looks tensors up by, so they must match the file's
// exactly. There are 7 fixed encoder tensors and 15 per encoder block, 4 fixed decoder tensors and
// 24 per decoder block: 4 layers on each side give 7 + 60 + 4 + 96 = 167.
std::vector<WhisperTensorShape> whisper_tensor_shapes(const WhisperDims& d) {
  const std::int32_t s = d.n_audio_state, t = d.n_text_state;
  std::vector<WhisperTensorShape> out;
  auto add = [&](std::string name, std::int32_t a, std::int32_t b = 1, std::int32_t c = 1,
                 bool matrix = false) {
    out.push_back({std::move(name), {a, b, c}, matrix});
  };
  // The prefix comes without a trailing dot because the norm's name continues it directly: "attn"
  // gives both "attn_ln.weight" and "attn.query.weight". The key projection has no bias.
  auto attention = [&](const std::string& p, std::int32_t n) {
    add(p + "_ln.weight", n);
    add(p + "_ln.bias", n);
    add(p + ".query.weight", n, n, 1, true);
    add(p + ".query.bias", n);
    add(p + ".key.weight", n, n, 1, true);
    add(p + ".value.weight", n, n, 1, true);
    add(p + ".value.bias", n);
    add(p + ".out.weight", n, n, 1, true);
    add(p + ".out.bias", n);
  };
  // Unlike in attention, the prefix here ends in a dot. The layer widens to four times the state
  // and back, so 384 gives weights of 384 x 1536 and 1536 x 384.
  auto mlp = [&](const std::string& p, std::int32_t n) {
    add(p + "mlp_ln.weight", n);
    add(p + "mlp_ln.bias", n);
    add(p + "mlp.0.weight", n, 4 * n, 1, true);
    add(p + "mlp.0.bias", 4 * n);
    add(p + "mlp.2.weight", 4 * n, n, 1, true);
    add(p + "mlp.2.bias", n);
  };
  add("encoder.positional_embedding", s, d.n_audio_ctx);
  add("encoder.conv1.weight", 3, d.n_mels, s, true);
  // The bias is stored as 1 x s, not as a plain vector of s; the shape comparison tells the two
  // apart.
  add("encoder.conv1.bias", 1, s);
  add("encoder.conv2.weight", 3, s, s, true);
  add("encoder.conv2.bias", 1, s);
  add("encoder.ln_post.weight", s);
  add("encoder.ln_post.bias", s);
  for (int i = 0; i < d.n_audio_layer; ++i) {
    const std::string p = "encoder.blocks." + std::to_string(i) + ".";
    mlp(p, s);
    attention(p + "attn", s);
  }
  add("decoder.positional_embedding", t, d.n_text_ctx);
  add("decoder.token_embedding.weight", t, d.n_vocab, 1, true);
  add("decoder.ln.weight", t);
  add("decoder.ln.bias", t);
  for (int i = 0; i < d.n_text_layer; ++i) {
    const std::string p = "decoder.blocks." + std::to_string(i) + ".";
    mlp(p, t);
    attention(p + "attn", t);
    attention(p + "cross_attn", t);
  }
  return out;
}

Status check_whisper_model(const std::string& path, WhisperDims* dims_out) {
  OpenedModel m = open_model_file(path);
  if (!m.file) return m.status;
  Status s = check_open_model(m.file, m.size, path, dims_out);
  // check_open_model leaves the stream open whether it succeeds or fails, so it is closed here
  // before the result is returned.
  std::fclose(m.file);
  return s;
}

Status check_open_model(std::FILE* file, std::uint64_t size, const std::string& path,
                        WhisperDims* dims_out) {
  ModelReader r(file, size);
  const std::string cut = "is truncated (" + std::to_string(r.size()) + " bytes): ";

  std::uint32_t magic = 0;
  // A file shorter than four bytes, even an empty one, is told as having no header rather than as
  // truncated.
  if (!r.read(magic) || magic != kGgmlMagic)
    return speech_model_problem(path, "is not a whisper model (no ggml header)");
  WhisperDims d;
  // The fields carry no names in the file, so the order of this list is the file's layout.
  for (std::int32_t* f :
       {&d.n_vocab, &d.n_audio_ctx, &d.n_audio_state, &d.n_audio_head, &d.n_audio_layer,
        &d.n_text_ctx, &d.n_text_state, &d.n_text_head, &d.n_text_layer, &d.n_mels, &d.ftype})
    if (!r.read(*f)) return speech_model_problem(path, cut + "it ends inside the header");
  if (std::string field = implausible(d); !field.empty())
    return speech_model_problem(path,
                                "is not a whisper model (its " + field + " is " + "out of range)");

  std::int32_t n_mel = 0, n_fft = 0;
  if (!r.read(n_mel) || !r.read(n_fft))
    return speech_model_problem(path, cut + "it ends inside the mel filters");
  if (!within(n_mel, 1, 512) || !within(n_fft, 1, 1 << 16))
    return speech_model_problem(path, "is not a whisper model (its mel filters are out of range)");
  // The filters are n_mel rows of n_fft four-byte values: 80 x 201 takes 64320 bytes.
  if (!r.skip(std::uint64_t(n_mel) * std::uint64_t(n_fft) * 4))
    return speech_model_problem(path, cut + "it ends inside the mel filters");

  std::int32_t n_words = 0;
  if (!r.read(n_words)) return speech_model_problem(path, cut + "it ends before the vocabulary");
  // The file may list fewer words than n_vocab. Zero passes here but then fails for want of a
  // blank token.
  if (!within(n_words, 0, d.n_vocab))
    return speech_model_problem(path, "is not a whisper model (its vocabulary is out of range)");
  bool has_blank = false;
  for (std::int32_t i = 0; i < n_words; ++i) {
    std::uint32_t len = 0;
    std::string word;
    if (!r.read(len)) return speech_model_problem(path, cut + "it ends inside the vocabulary");
    // Only an overlong word that would fit in the file is called a format error. A length of 5000
    // with 9000 bytes left stops here; with 300 left it goes on to read_bytes and is told as
    // truncation.
    if (len > kMaxWordBytes && len <= r.left())
      return speech_model_problem(path, "is not a whisper model (a word of its vocabulary is " +
                                            std::to_string(len) + " bytes long)");
    if (!r.read_bytes(word, len))
      return speech_model_problem(path, cut + "it ends inside the vocabulary");
    has_blank = has_blank || word == " ";
  }
  // The decoder looks up the blank token by its text; a vocabulary without
  // it would make every recognition throw.
  if (!has_blank)
    return speech_model_problem(path, "is not a whisper model (its vocabulary has no blank token)");

  std::map<std::string, WhisperTensorShape> wanted;
  // The key is copied from t.name before the value is moved from t, because a pair builds its
  // first member first.
  for (WhisperTensorShape& t : whisper_tensor_shapes(d)) wanted.emplace(t.name, std::move(t));
  const std::size_t expected = wanted.size();
  std::size_t found = 0;
  // Tensors may come in any order. Each one found leaves the map, so a repeated name is refused as
  // unexpected, or as trailing bytes once nothing is wanted any more.
  while (r.left() > 0) {
    if (wanted.empty())
      return speech_model_problem(
          path, "is damaged (" + std::to_string(r.left()) + " bytes after its last tensor)");
    std::int32_t n_dims = 0, name_len = 0, type = 0;
    if (!r.read(n_dims) || !r.read(name_len) || !r.read(type))
      return speech_model_problem(path, cut + "it ends inside a tensor header");
    if (!within(n_dims, 1, 4) || !within(name_len, 1, 1024))
      return speech_model_problem(path, "is damaged (a tensor header at byte " +
                                            std::to_string(r.at() - 12) + " makes no sense)");
    // Dimensions the file does not give stay 1, so a vector of 384 compares equal to the wanted
    // {384, 1, 1}.
    std::int64_t ne[4] = {1, 1, 1, 1};
    for (int i = 0; i < n_dims; ++i) {
      std::int32_t v = 0;
      if (!r.read(v)) return speech_model_problem(path, cut + "it ends inside a tensor header");
      if (v < 1)
        return speech_model_problem(
            path, "is damaged (a tensor has a dimension of " + std::to_string(v) + ")");
      ne[i] = v;
    }
    std::string name;
    if (!r.read_bytes(name, static_cast<std::uint64_t>(name_len)))
      return speech_model_problem(path, cut + "it ends inside a tensor header");
    auto it = wanted.find(name);
    if (it == wanted.end())
      return speech_model_problem(path, "is not a whisper model (unexpected tensor " + name + ")");
    const WhisperTensorShape& shape = it->second;
    // The shape is settled before the data size is computed, so the product below uses only
    // dimensions derived from the checked header.
    if (ne[0] != shape.ne[0] || ne[1] != shape.ne[1] || ne[2] != shape.ne[2] || ne[3] != 1)
      return speech_model_problem(path, "is damaged (tensor " + name + " has the wrong shape)");
    // A quantised row must be a whole number of blocks: 384 values make 12 blocks of 32, while a
    // convolution kernel's 3 values cannot fill one.
    if (!valid_tensor_type(type) || ne[0] % ggml_blck_size(static_cast<ggml_type>(type)) != 0)
      return speech_model_problem(path, "is damaged (tensor " + name + " has an unknown type " +
                                            std::to_string(type) + ")");
    // Row size times the number of rows: 384 x 1536 in 16-bit floats is 768 x 1536 = 1179648
    // bytes.
    const std::uint64_t bytes = ggml_row_size(static_cast<ggml_type>(type), ne[0]) *
                                std::uint64_t(ne[1]) * std::uint64_t(ne[2]);
    if (!r.skip(bytes)) return speech_model_problem(path, cut + "it ends inside tensor " + name);
    // This ends the life of `shape` too, which refers into the erased entry.
    wanted.erase(it);
    ++found;
  }
  if (found == 0) return speech_model_problem(path, cut + "it has no weights after its vocabulary");
  // Reached when the file ends exactly between two tensors, which no read above can notice. The
  // one named is the first missing in alphabetical order.
  if (!wanted.empty())
    return speech_model_problem(path, cut + "it has " + std::to_string(found) + " of its " +
                                          std::to_string(expected) + " tensors, " +
                                          wanted.begin()->first + " is missing");
  // Written only on success, so after a failure the caller's dimensions are unchanged.
  if (dims_out) *dims_out = d;
  return Status::Ok();
}
