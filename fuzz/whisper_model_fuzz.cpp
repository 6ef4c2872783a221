// The speech model file: a download, so any bytes (a cut transfer, an HTML
// error page, another program's file). The check reads it within its size,
// never allocates what the header merely claims, and either accepts it or
// says what is wrong with it, naming the file.
// Reader: check_whisper_model.
// Needs: speech/model_check.h
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "speech/model_check.h"

namespace {

const std::string& model_path() {
  static const std::string path = "/tmp/meru-fuzz-model-" + std::to_string(getpid()) + ".bin";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = model_path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fuzz::fail("cannot write the model file", path);
  if (size > 0 && std::fwrite(data, 1, size, f) != size) fuzz::fail("cannot write the model file");
  std::fclose(f);
  WhisperDims dims;
  const Status s = check_whisper_model(path, &dims);
  if (!s) {
    fuzz::check(s.message.rfind("the speech model " + path + " ", 0) == 0, "names the file",
                s.message);
  } else {
    fuzz::check(dims.n_audio_state == dims.n_text_state && dims.n_vocab > 0,
                "accepted dimensions are consistent");
  }
  std::remove(path.c_str());
  return 0;
}
