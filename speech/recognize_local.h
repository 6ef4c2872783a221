#pragma once
// Speech recognition on this computer: whisper.cpp with a model file the user
// downloads once (meru --get-model). Nothing leaves the machine.
//
// The model is checked and loaded once, in the background from start-up on;
// the first capture waits for the load when it is not done yet. A model that
// cannot be used is reported as a failed request with the reason (the
// capture logs it as the service error) and is tried again at the next
// capture, so a model installed while MERU runs is picked up.
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/stoppable_thread.h"
#include "core/speech_seams.h"

struct Settings;

// The text the decoder is primed with. It continues the prompt's script:
// Traditional characters in, more of them out (the conversion afterwards
// catches the rest).
inline constexpr const char* kLocalInitialPrompt = "以下是台灣繁體中文的語音指令。";

// Worker threads for recognition: recognition.threads when positive, else
// the processor's cores, at most 8.
int recognition_threads(const Settings& settings);

// The fewest encoder positions a recognition is given (20 ms each); none.
// A floor of 384 or 512 (7.7 or 10.2 s) keeps whisper from looping on some
// short commands but doubles the encoder's time; the loop is cut instead.
inline constexpr int kAudioContextFloor = 0;

// The encoder positions for `samples` of 16 kHz audio: the utterance and one
// second more, rounded up to 64 positions, at least `floor` and at most
// `full` (30 s). whisper pads every input to 30 s, and the encoder's cost
// grows with its context; a command lasts a few seconds.
int shortened_audio_context(std::size_t samples, int full, int floor = kAudioContextFloor);

// What the local recogniser does with a text that is one piece repeated
// (looped_piece): whisper's decoder looping on a short command. MERU takes
// the one copy (OneCopy), which is what was said when whisper heard it
// right; the matcher judges it as any other text.
enum class LoopedText { Kept, Dropped, OneCopy };

// The most tokens a recognition of `samples` of 16 kHz audio may write:
// `base` and `per_second` for each second begun. A Mandarin command is a
// few characters a second, a token or two each with its punctuation; a
// decoder that loops writes until the bound, so the bound is its cost.
int most_tokens(std::size_t samples, int base, int per_second);
inline constexpr int kTokensBase = 8;
inline constexpr int kTokensPerSecond = 8;

// whisper.cpp with one model, loaded in the background and kept.
class LocalRecognizer {
 public:
  struct Options {
    Options(int threads_ = 4, bool shorten = true) : threads(threads_), shorten_context(shorten) {}
    int threads = 4;
    bool shorten_context = true;  // false: the full 30 s window
    // The tuning the voice accuracy bench compares; MERU runs the defaults.
    std::optional<std::string> prompt;       // the decoder's initial prompt; none: the built-in one
    int beam_size = 0;                       // beam search of this width; 0: greedy
    bool temperature_fallback = false;       // decode again hotter when a pass looks unsure
    int context_floor = kAudioContextFloor;  // shortened_audio_context's floor
    int tokens_base = kTokensBase;           // most_tokens' bound
    int tokens_per_second = kTokensPerSecond;
    LoopedText looped = LoopedText::OneCopy;
  };
  // Starts checking the model on a thread of its own, which then loads it
  // once start_loading() or the first recognition lets it; `model_file` is
  // looked up as find_model_file() does.
  LocalRecognizer(std::string model_file, Options options);
  // Stops the loading thread (a load under way ends at the model's next
  // tensor) and waits for it.
  ~LocalRecognizer();
  LocalRecognizer(const LocalRecognizer&) = delete;
  LocalRecognizer& operator=(const LocalRecognizer&) = delete;

  // Waits for the load; ok when the model is ready.
  Status ready();
  // Waits for the first check of the model file (quick: the load itself
  // goes on) and says what it found.
  Status checked();
  // Lets the load begin (it reads the whole file and builds the model).
  void start_loading();
  // Whether a recording can be recognised: ok while the model loads or once
  // it is loaded; after a failed load, whether a whole model file is there
  // now (installed meanwhile), without loading it.
  Status usable();
  // Recognises 16 kHz mono audio in Chinese; waits for the load first.
  // `stop` (or a stop request of the program) ends the decode at whisper's
  // next check (Failed). Never throws.
  Recognition recognize(const Pcm16& audio, const std::stop_token& stop = {});
  // How likely the decoder finds each of `texts` as the transcript of the
  // recording recognised last: the mean log-probability of the text's tokens
  // and the end of text, forced one after another. The encoder's output of
  // that recognition is used again, so only the decoder runs. Fails when
  // nothing was recognised since the model loaded.
  Status score_last(const std::vector<std::string>& texts, std::vector<double>& scores);
  // What the last recognition heard (heard_from of its answer); empty when
  // none or it heard no words.
  std::string last_heard();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  StoppableThread loader_;  // the first load; last: stopped and joined before impl_ goes
};

// The index of the text that scores best for the last recording
// (LocalRecognizer::score_last), or nothing when that recording was not
// heard as `heard` (heard_from of its answer: another one came since), the
// scores cannot be had or the best two are equal.
std::optional<std::size_t> preferred_text(LocalRecognizer& recognizer, const std::string& heard,
                                          const std::vector<std::string>& texts);
