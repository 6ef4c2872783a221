// Recognition in process with whisper.cpp (CPU only).
#include "speech/recognize_local.h"

#include "base/stop_request.h"

#include <ggml.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "core/settings.h"
#include "speech/heard.h"
#include "speech/model_check.h"
#include "speech/recognition_service.h"
#include "speech/repeated_text.h"

namespace {

constexpr int kMaxThreads = 8;

// Whisper names the language without its region.
constexpr const char* kWhisperLanguage = "zh";

// whisper.cpp logs through one process-wide callback. Errors of a load are
// kept for the reason; everything else is dropped, the console is MERU's.
void collect_errors(ggml_log_level level, const char* text, void* user) {
  if (level != GGML_LOG_LEVEL_ERROR || !user || !text) return;
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (!line.empty()) static_cast<std::vector<std::string>*>(user)->push_back(line);
}

}  // namespace

int recognition_threads(const Settings& settings) {
  if (settings.recognition_threads >= 1) return static_cast<int>(settings.recognition_threads);
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

int shortened_audio_context(std::size_t samples, int full, int floor) {
  constexpr std::size_t kSamplesPerPosition = kPcmRate / 50;  // 20 ms
  const std::size_t positions = (samples + kSamplesPerPosition - 1) / kSamplesPerPosition + 50;
  const std::size_t rounded =
      std::max((positions + 63) / 64 * 64, static_cast<std::size_t>(std::max(floor, 0)));
  return static_cast<int>(std::min<std::size_t>(rounded, static_cast<std::size_t>(full)));
}

int most_tokens(std::size_t samples, int base, int per_second) {
  const int seconds = static_cast<int>(samples / kPcmRate) + 1;
  return base + per_second * seconds;
}

// --- the recogniser ---------------------------------------------------------

// whisper.cpp reads the model through these, from the file that was opened
// and checked: a file renamed into its place meanwhile is never read. A
// stop of the loader reads as the end of the file, which whisper.cpp looks
// for before each tensor: the load then fails at once.
struct ModelReading {
  std::FILE* file;
  std::stop_token stop;
};
std::size_t read_model(void* reading, void* out, std::size_t n) {
  return std::fread(out, 1, n, static_cast<ModelReading*>(reading)->file);
}
bool model_at_end(void* reading) {
  const auto* r = static_cast<ModelReading*>(reading);
  return std::feof(r->file) != 0 || r->stop.stop_requested();
}
void keep_model_open(void*) {}  // closed by its opener

struct LocalRecognizer::Impl {
  std::string path;
  Options options;
  std::mutex mutex;  // guards the fields below
  // One decode at a time on the one context: the voice input's recogniser
  // thread recognises while the main thread may score texts (score_last).
  std::mutex decoding;
  std::promise<Status> load_promise;  // the first load's outcome, told by the loader
  std::future<Status> loading = load_promise.get_future();
  std::promise<Status> check_promise;  // the first load's check, told before the load itself
  std::shared_future<Status> checked = check_promise.get_future().share();
  // The first load reads the whole file only once `go` is set: start-up
  // lets it go once its window is up, so that a model costs start-up
  // nothing; a recognition that comes first lets it go itself.
  std::mutex go_mu;
  std::condition_variable go_set;  // `go` was set, or the loader stops
  bool go = false;                 // under go_mu
  whisper_context* ctx = nullptr;
  Status last = Status::Error("not loaded");
  // Under `decoding`: whether the state holds the encoder's output of the
  // last recognition, and what that recognition heard (heard_from).
  bool encoded = false;
  std::string last_heard;

  ~Impl() {
    if (ctx) whisper_free(ctx);
  }

  // Opens the model file once, checks it and hands the same open file to
  // whisper.cpp. `first` tells the check's outcome through `checked`; a stop
  // (the loader's, as the recogniser goes) ends it early.
  Status load(bool first, const std::stop_token& stop = {}) {
    const std::string found = find_model_file(path);
    Status s =
        found.empty()
            ? Status::Error("the speech model " + path + " is missing (" + model_hint(path) + ")")
            : Status::Ok();
    OpenedModel m;
    if (s) {
      m = open_model_file(found);
      if (!m.file) s = m.status;
    }
    if (s) s = check_open_model(m.file, m.size, found);
    if (first) check_promise.set_value(s);
    if (!s) {
      if (m.file) std::fclose(m.file);
      return s;
    }
    const Status stopped =
        Status::Stopped("the load of the speech model " + found + " was stopped");
    if (first) {
      std::unique_lock<std::mutex> lock(go_mu);
      go_set.wait(lock, [&] { return go || stop.stop_requested(); });
      if (!go) {
        std::fclose(m.file);
        return stopped;
      }
    }
    std::rewind(m.file);
    std::vector<std::string> errors;
    whisper_log_set(collect_errors, &errors);
    whisper_context_params cp = whisper_context_default_params();
    cp.use_gpu = false;
    ModelReading reading{m.file, stop};
    whisper_model_loader loader{&reading, read_model, model_at_end, keep_model_open};
    whisper_context* c = whisper_init_with_params(&loader, cp);
    whisper_log_set(collect_errors, nullptr);
    std::fclose(m.file);
    if (stop.stop_requested()) {
      if (c) whisper_free(c);
      return stopped;
    }
    if (!c)
      return speech_model_problem(
          found,
          "could not be loaded" + (errors.empty() ? std::string() : " (" + errors.front() + ")"));
    ctx = c;
    return Status::Ok();
  }

  void let_go() {
    {
      std::lock_guard<std::mutex> lock(go_mu);
      go = true;
    }
    go_set.notify_all();
  }

  Status wait() {
    let_go();
    std::lock_guard<std::mutex> lock(mutex);
    if (loading.valid()) last = loading.get();
    if (!last && !ctx) last = load(false);  // a model installed meanwhile is picked up
    return last;
  }

  Status usable() {
    std::lock_guard<std::mutex> lock(mutex);
    if (loading.valid()) {
      // The first load: past a good check it may still run, and is waited
      // for by the recognition; after a failed one it has ended.
      if (checked.get()) return Status::Ok();
      last = loading.get();
    }
    if (last) return last;
    // The load failed: is there a whole model now? Loading it is the
    // recognition's business.
    const std::string found = find_model_file(path);
    if (found.empty())
      return Status::Error("the speech model " + path + " is missing (" + model_hint(path) + ")");
    return check_whisper_model(found);
  }
};

LocalRecognizer::LocalRecognizer(std::string model_path, Options options)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(model_path);
  impl_->options = options;
  whisper_log_set(collect_errors, nullptr);
  Impl* impl = impl_.get();
  loader_.start(
      [impl](std::stop_token stop) {
        try {
          impl->load_promise.set_value(impl->load(true, stop));
        } catch (...) {
          impl->load_promise.set_exception(std::current_exception());  // for the waiter
        }
      },
      [impl] {
        // The wait for `go` ends; a load under way ends at its next tensor.
        std::lock_guard<std::mutex> lock(impl->go_mu);
        impl->go_set.notify_all();
      });
}

LocalRecognizer::~LocalRecognizer() = default;

Status LocalRecognizer::ready() { return impl_->wait(); }

Status LocalRecognizer::checked() { return impl_->checked.get(); }

void LocalRecognizer::start_loading() { impl_->let_go(); }

Status LocalRecognizer::usable() { return impl_->usable(); }

Recognition LocalRecognizer::recognize(const Pcm16& audio, const std::stop_token& stop) {
  if (Status s = impl_->wait(); !s) return {Recognition::Failed, s.message};
  whisper_context* ctx = impl_->ctx;
  std::lock_guard<std::mutex> one_at_a_time(impl_->decoding);

  std::vector<float> samples(audio.size());
  std::transform(audio.begin(), audio.end(), samples.begin(),
                 [](std::int16_t v) { return static_cast<float>(v) / 32768.0f; });

  const LocalRecognizer::Options& o = impl_->options;
  whisper_full_params p = whisper_full_default_params(o.beam_size > 0 ? WHISPER_SAMPLING_BEAM_SEARCH
                                                                      : WHISPER_SAMPLING_GREEDY);
  if (o.beam_size > 0) p.beam_search.beam_size = o.beam_size;
  p.n_threads = impl_->options.threads;
  p.language = kWhisperLanguage;
  p.detect_language = false;
  p.translate = false;
  p.no_context = true;
  p.no_timestamps = true;
  p.single_segment = true;
  p.print_special = p.print_progress = p.print_realtime = p.print_timestamps = false;
  p.suppress_nst = true;
  p.initial_prompt = o.prompt ? o.prompt->c_str() : kLocalInitialPrompt;
  // One greedy pass: the fall-back decodes at higher temperatures cost up
  // to five more passes, and a command misheard once is no better guessed
  // at random.
  if (!o.temperature_fallback) p.temperature_inc = 0.0f;
  // A bound on the tokens of a phrase: a few per second of speech, so a
  // decoder that repeats itself stops soon; its loop is cut to one copy
  // below.
  p.max_tokens = most_tokens(audio.size(), o.tokens_base, o.tokens_per_second);
  // A stop ends a decode at whisper's next check, not after it: a close, a
  // capture's stop or listening going off must end it within half a second.
  p.abort_callback = [](void* token) {
    return stop_requested() || static_cast<const std::stop_token*>(token)->stop_requested();
  };
  p.abort_callback_user_data = const_cast<std::stop_token*>(&stop);
  if (impl_->options.shorten_context)
    p.audio_ctx =
        shortened_audio_context(audio.size(), whisper_model_n_audio_ctx(ctx), o.context_floor);

  try {
    impl_->encoded = false;
    impl_->last_heard.clear();
    if (whisper_full(ctx, p, samples.data(), static_cast<int>(samples.size())) != 0)
      return {Recognition::Failed, "the local recogniser failed on this recording"};
    impl_->encoded = true;
    if (whisper_full_n_segments(ctx) < 1) return {Recognition::Unintelligible, ""};
    const char* text = whisper_full_get_segment_text(ctx, 0);
    std::string raw = text ? text : "";
    if (o.looped != LoopedText::Kept) {
      const std::string piece = looped_piece(raw);
      if (!piece.empty()) raw = o.looped == LoopedText::OneCopy ? piece : std::string();
    }
    // The text is raw bytes of the model's tokens, perhaps in Simplified
    // characters, perhaps a marker instead of words: heard_from makes it a
    // line in Traditional ones and judges whether it says anything.
    Recognition r{Recognition::Text, raw, true};
    // A belief outside 0 to 1 (the decoder's numbers overflowed, as in a
    // model whose logits run far beyond a real one's) is no belief.
    const float no_speech = whisper_full_get_segment_no_speech_prob(ctx, 0);
    r.no_speech = no_speech >= 0 && no_speech <= 1 ? no_speech : 0;
    impl_->last_heard = heard_from(r, "").text;
    return r;
  } catch (const std::exception& e) {
    return {Recognition::Failed, std::string("the local recogniser failed: ") + e.what()};
  }
}

namespace {

// log softmax of `logits` at `token`.
double log_probability(const float* logits, int n_vocab, whisper_token token) {
  const float top = *std::max_element(logits, logits + n_vocab);
  double sum = 0;
  for (int i = 0; i < n_vocab; ++i) sum += std::exp(static_cast<double>(logits[i] - top));
  return static_cast<double>(logits[token] - top) - std::log(sum);
}

}  // namespace

Status LocalRecognizer::score_last(const std::vector<std::string>& texts,
                                   std::vector<double>& scores) {
  scores.clear();
  if (Status s = impl_->wait(); !s) return s;
  std::lock_guard<std::mutex> one_at_a_time(impl_->decoding);
  if (!impl_->encoded) return Status::Error("no recording was recognised to score against");
  whisper_context* ctx = impl_->ctx;
  const int threads = impl_->options.threads;
  const int n_vocab = whisper_n_vocab(ctx);
  const std::vector<whisper_token> start = {
      whisper_token_sot(ctx), whisper_token_lang(ctx, whisper_lang_id(kWhisperLanguage)),
      whisper_token_transcribe(ctx), whisper_token_not(ctx)};
  // The start is the same for every text: decoded once, its logits kept;
  // each text then goes on from there (the decoder drops what came after).
  if (whisper_decode(ctx, start.data(), static_cast<int>(start.size()), 0, threads) != 0)
    return Status::Error("the local recogniser could not score a text");
  const float* first = whisper_get_logits(ctx);
  const std::vector<float> after_start(first, first + n_vocab);
  for (const std::string& text : texts) {
    // A phrase is a few tokens; a text that needs more is no phrase.
    std::vector<whisper_token> tokens(64);
    const int n =
        whisper_tokenize(ctx, text.c_str(), tokens.data(), static_cast<int>(tokens.size()));
    if (n <= 0) return Status::Error("the text \"" + text + "\" gives no tokens to score");
    tokens.resize(static_cast<std::size_t>(n));
    tokens.push_back(whisper_token_eot(ctx));
    // Each token is scored by the logits after the tokens before it.
    double sum = log_probability(after_start.data(), n_vocab, tokens[0]);
    int past = static_cast<int>(start.size());
    for (std::size_t k = 1; k < tokens.size(); ++k) {
      if (whisper_decode(ctx, &tokens[k - 1], 1, past++, threads) != 0)
        return Status::Error("the local recogniser could not score a text");
      sum += log_probability(whisper_get_logits(ctx), n_vocab, tokens[k]);
    }
    scores.push_back(sum / static_cast<double>(tokens.size()));
  }
  return Status::Ok();
}

std::string LocalRecognizer::last_heard() {
  std::lock_guard<std::mutex> one_at_a_time(impl_->decoding);
  return impl_->last_heard;
}

std::optional<std::size_t> preferred_text(LocalRecognizer& recognizer, const std::string& heard,
                                          const std::vector<std::string>& texts) {
  // Another recording since would be scored instead (the score and this
  // check are two steps; a recording between them is as unlikely as it is
  // harmless: its own phrase then decides between two close ones).
  if (heard.empty() || recognizer.last_heard() != heard) return std::nullopt;
  std::vector<double> scores;
  if (!recognizer.score_last(texts, scores) || scores.empty()) return std::nullopt;
  std::size_t best = 0;
  bool tie = false;
  for (std::size_t k = 1; k < scores.size(); ++k) {
    if (scores[k] > scores[best]) {
      best = k;
      tie = false;
    } else if (scores[k] == scores[best]) {
      tie = true;
    }
  }
  if (tie) return std::nullopt;
  return best;
}
