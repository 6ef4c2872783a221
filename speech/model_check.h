#pragma once
// The whisper model file: its ggml layout, and the check that a file holds a
// whole model before whisper.cpp is given it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/status.h"

// The dimensions in a whisper model file's header.
struct WhisperDims {
  std::int32_t n_vocab = 0;
  std::int32_t n_audio_ctx = 0;
  std::int32_t n_audio_state = 0;
  std::int32_t n_audio_head = 0;
  std::int32_t n_audio_layer = 0;
  std::int32_t n_text_ctx = 0;
  std::int32_t n_text_state = 0;
  std::int32_t n_text_head = 0;
  std::int32_t n_text_layer = 0;
  std::int32_t n_mels = 0;
  std::int32_t ftype = 0;
};

// One weight tensor a model of given dimensions must hold: its name and its
// shape (ggml order: ne[0] varies fastest; unused trailing entries are 1).
struct WhisperTensorShape {
  std::string name;
  std::int32_t ne[3];
  bool is_matrix;  // stored in the model's weight type; otherwise f32
};
std::vector<WhisperTensorShape> whisper_tensor_shapes(const WhisperDims& dims);

// The model file opened for reading as every file is (base/regular_file.h):
// without waiting on a FIFO or taking a terminal, and only when the opened
// file is a regular one. Otherwise `file` is null and `status` says what
// stands there ("is missing", "is a folder, not a model file", "is a
// device, …").
struct OpenedModel {
  std::FILE* file = nullptr;  // the caller closes it
  std::uint64_t size = 0;     // bytes, as the opened file has them
  Status status;
};
OpenedModel open_model_file(const std::string& path);

// Checks that `path` is a complete whisper model in the ggml format: the
// header, the mel filters, the vocabulary, then every tensor the dimensions
// call for with all of its data, and nothing after. whisper.cpp itself
// accepts a file that ends right after the vocabulary (as a model of
// uninitialised weights) and one cut inside its last tensor; this refuses
// both. The message names the file and says what is wrong with it.
Status check_whisper_model(const std::string& path, WhisperDims* dims = nullptr);
// The same for a file already open at its start (`size` bytes; `path`
// names it in messages). Leaves the stream's position anywhere.
Status check_open_model(std::FILE* file, std::uint64_t size, const std::string& path,
                        WhisperDims* dims = nullptr);
// The failure "the speech model PATH WHAT" every model problem is told as.
Status speech_model_problem(const std::string& path, const std::string& what);
