#pragma once
// The speech models MERU can fetch for local recognition, and their
// download: from whisper.cpp's official place, checked against the
// published SHA-1, installed whole or not at all. Nothing is logged here:
// progress goes to the caller's callback, the outcome is returned.
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"

// One published multilingual whisper model.
struct ModelSize {
  const char* name;     // "tiny", "base", "small"
  const char* sha1;     // as published with whisper.cpp (models/README.md)
  std::uint64_t bytes;  // the published file's length
};

// The size of that name, or null.
const ModelSize* find_model_size(const std::string& name);
// The published size a model file's name stands for ("ggml-small.bin":
// small), or null for a name of one's own.
const ModelSize* model_size_of_file(const std::string& model_file);
// "ggml-NAME.bin", the file name each size is published and installed as.
std::string model_file_name(const ModelSize& size);

// Where the published files are.
inline constexpr const char* kModelSite =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

struct ModelFetch {
  const ModelSize* size = nullptr;
  std::string url;      // the file's address
  std::string sha1;     // what its SHA-1 must be
  std::string folder;   // where it is installed: the per-user data folder
  std::string ca_file;  // network.ca_file
  double stall_s = 20;  // network.timeout_s: how long a stalled transfer may stand
};

// The fetch of `size` into `folder`. `site` replaces kModelSite when not
// empty (a mirror: MERU_MODEL_URL): a folder's address, to which the file
// name is added, or the file's own when its path ends in ".bin". `sha1`
// replaces the published checksum (that mirror's own build:
// MERU_MODEL_SHA1), in either case.
ModelFetch plan_model_fetch(const ModelSize& size, const std::string& folder,
                            const std::string& site, const std::string& sha1);

// The longest file a fetch accepts: the published length and a margin for
// a mirror's own build of the same model.
std::uint64_t model_download_limit(const ModelSize& size);

struct FetchResult {
  std::string path;      // the installed file
  bool already = false;  // it was there with the right checksum: nothing was fetched
};

// Fetches the model and installs it as folder/ggml-NAME.bin: written under
// a temporary name beside it and renamed once its checksum matches, so the
// file appears whole or not at all; temporary files that a killed run left
// are removed first. A transfer cut short asks for the rest
// when the server allows ranges. Any failure, and a stop request, remove
// the temporary file and leave an installed model as it was; the message
// ends in "; nothing was installed". A destination that is anything but a
// regular file (a folder, a link) is refused. `progress` is told the bytes
// so far and the whole length (0 while unknown).
Status fetch_model(const ModelFetch& fetch,
                   const std::function<void(std::uint64_t have, std::uint64_t total)>& progress,
                   FetchResult& result);
