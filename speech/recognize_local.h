#pragma once
// Speech recognition on this computer: whisper.cpp with a model file the user
// downloads once (tools/get-model.sh). Nothing leaves the machine.
//
// The model is checked and loaded once, in the background from start-up on;
// the first capture waits for the load when it is not done yet. A model that
// cannot be used is reported as a failed request with the reason (the
// capture logs it as the service error) and is tried again at the next
// capture, so a model installed while MERU runs is picked up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "speech/seams.h"

struct Settings;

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

// Checks that `path` is a complete whisper model in the ggml format: the
// header, the mel filters, the vocabulary, then every tensor the dimensions
// call for with all of its data, and nothing after. whisper.cpp itself
// accepts a file that ends right after the vocabulary (as a model of
// uninitialised weights) and one cut inside its last tensor; this refuses
// both. The message names the file and says what is wrong with it.
Status check_whisper_model(const std::string& path, WhisperDims* dims = nullptr);
// The failure "the speech model PATH WHAT" every model problem is told as.
Status speech_model_problem(const std::string& path, const std::string& what);

// Where recognition.model_file is looked for, in order: a path with a
// directory in it as given; a bare name in the working directory, then
// beside meru.exe (Windows), then in the per-user data folder
// ($XDG_DATA_HOME/meru, else ~/.local/share/meru; %APPDATA%\MERU on Windows).
std::vector<std::string> model_file_candidates(const std::string& model_file);
// The first candidate that exists, or "" when none does.
std::string find_model_file(const std::string& model_file);
// The per-user data folder, where tools/get-model.sh installs models.
std::string user_data_folder();

// Worker threads for recognition: recognition.threads when positive, else
// the processor's cores, at most 8.
int recognition_threads(const Settings& settings);

// Which service recognises speech, and the one start-up line that says so.
struct ServiceChoice {
  std::string service;     // "local", "google", "openai" or the unknown name as set
  std::string model_path;  // local: the model file found, or "" when there is none
  std::string line;        // the start-up line
};
// `model_path` is find_model_file(settings.recognition_model_file);
// `model_problem` what check_whisper_model said about it ("" when fine).
ServiceChoice choose_recognition_service(const Settings& settings, const std::string& model_path,
                                         const std::string& model_problem);

// The encoder positions for `samples` of 16 kHz audio: the utterance and one
// second more, rounded up to 64 positions, at most `full` (30 s). whisper
// pads every input to 30 s, and the encoder's cost grows with its context;
// a command lasts a few seconds.
int shortened_audio_context(std::size_t samples, int full);

// whisper.cpp with one model, loaded in the background and kept.
class LocalRecognizer {
 public:
  struct Options {
    int threads = 4;
    bool shorten_context = true;  // false: the full 30 s window
  };
  // Starts checking and loading the model on a thread of its own;
  // `model_file` is looked up as find_model_file() does.
  LocalRecognizer(std::string model_file, Options options);
  ~LocalRecognizer();
  LocalRecognizer(const LocalRecognizer&) = delete;
  LocalRecognizer& operator=(const LocalRecognizer&) = delete;

  // Waits for the load; ok when the model is ready.
  Status ready();
  // Recognises 16 kHz mono audio in Chinese; waits for the load first.
  // Never throws.
  Recognition recognize(const Pcm16& audio);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
