#pragma once
// Whisper model files made at test time: the real ggml layout (header, mel
// filters, vocabulary, every tensor), f16 matrices, generated weights. No
// real model can be fetched here, so these stand in for one: they load and
// run through whisper.cpp exactly like a downloaded model, they just know no
// Chinese.
#include <cstdint>
#include <string>

#include "speech/model_check.h"

struct TestModel {
  WhisperDims dims;
  // What the decoder says. Random: garbage text from random weights
  // (including tokens that are half a UTF-8 character). Answer: the output
  // layer is built so that whatever the audio, the text is `answer`.
  enum Weights { Random, Answer } weights = Random;
  std::string answer = "幾點";
  std::uint32_t seed = 1;
  // Stop after the vocabulary: the size of the real header, no weights.
  bool header_only = false;
};

// Dimensions of the published multilingual models, and a small one for
// quick tests (same vocabulary and contexts, narrow and shallow).
WhisperDims tiny_dims();
WhisperDims base_dims();
WhisperDims small_dims();
WhisperDims test_dims();
// Far too small for whisper.cpp to run, but the real layout: seeds for
// fuzzing the model check.
WhisperDims toy_dims();

// Writes the model to `path`; throws std::runtime_error when it cannot.
void write_test_model(const std::string& path, const TestModel& model);
