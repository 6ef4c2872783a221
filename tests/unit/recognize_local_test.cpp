// Local recognition: model files (generated, whole and broken) through the
// check and the real whisper.cpp, which service
// "auto" picks, and where the model file is looked for.
#include "speech/recognize_local.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <thread>

#include "base/utf8.h"
#include "core/settings.h"
#include "speech/heard.h"
#include "speech/model_check.h"
#include "speech/recognition_service.h"
#include "support/temp_dir.h"
#include "support/whisper_model.h"

namespace fs = std::filesystem;

namespace {

// One small generated model per test program: writing it takes a moment.
const std::string& small_model(TestModel::Weights weights) {
  static TempDir dir;
  static std::string paths[2];
  std::string& p = paths[weights];
  if (p.empty()) {
    TestModel m;
    m.dims = test_dims();
    m.weights = weights;
    p = dir.file(weights == TestModel::Random ? "random.bin" : "answer.bin");
    write_test_model(p, m);
  }
  return p;
}

// 2 s of a 300 Hz tone with some noise: something to hear.
Pcm16 utterance(double seconds = 2.0) {
  Pcm16 out(static_cast<std::size_t>(seconds * 16000));
  std::uint32_t noise = 7;
  for (std::size_t i = 0; i < out.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    out[i] = static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 300 / 16000) +
                                       static_cast<int>(noise >> 24) - 128);
  }
  return out;
}

std::string bytes_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

LocalRecognizer::Options two_threads() { return {2, true}; }

TEST(LocalModel, GeneratedModelPassesTheCheckAndLoadsInWhisper) {
  WhisperDims dims;
  ASSERT_TRUE(check_whisper_model(small_model(TestModel::Random), &dims))
      << check_whisper_model(small_model(TestModel::Random)).message;
  EXPECT_EQ(dims.n_vocab, 51865);
  EXPECT_EQ(dims.n_audio_state, 64);
  LocalRecognizer rec(small_model(TestModel::Random), two_threads());
  Status s = rec.ready();
  EXPECT_TRUE(s) << s.message;
  // The fuzz seed (fuzz/corpus/whisper_model/toy) is a whole file too.
  const std::string toy = std::string(MERU_SOURCE_DIR) + "/fuzz/corpus/whisper_model/toy";
  EXPECT_TRUE(check_whisper_model(toy)) << check_whisper_model(toy).message;
}

TEST(LocalModel, AudioGoesThroughWhisperToTheText) {
  // The answer model says 幾點 whatever it hears: this shows the samples
  // reach whisper_full and its text comes back whole, for the shortened and
  // the full window and for lengths around the one-second mark.
  for (bool shorten : {true, false}) {
    LocalRecognizer rec(small_model(TestModel::Answer), {2, shorten});
    for (double seconds : {0.5, 2.0, 10.0}) {
      Recognition r = rec.recognize(utterance(seconds));
      EXPECT_EQ(r.kind, Recognition::Text) << shorten << " " << seconds << " " << r.text;
      EXPECT_EQ(r.text, "幾點") << shorten << " " << seconds;
    }
  }
}

TEST(LocalModel, ALoopedTextIsCutToOneCopy) {
  // What whisper writes when its decoder loops on a short command.
  TempDir dir;
  TestModel m;
  m.dims = test_dims();
  m.weights = TestModel::Answer;
  m.answer = "大聲大聲大聲大聲";
  const std::string path = dir.file("loop.bin");
  write_test_model(path, m);
  const std::vector<std::pair<LoopedText, std::string>> cases = {
      {LoopedText::OneCopy, "大聲"},
      {LoopedText::Kept, "大聲大聲大聲大聲"},
      {LoopedText::Dropped, ""}};
  for (const auto& [looped, text] : cases) {
    LocalRecognizer::Options o = two_threads();
    o.looped = looped;
    LocalRecognizer rec(path, o);
    const Recognition r = rec.recognize(utterance());
    EXPECT_EQ(r.kind, Recognition::Text) << r.text;
    EXPECT_EQ(r.text, text) << static_cast<int>(looped);
    EXPECT_EQ(rec.last_heard(), text) << static_cast<int>(looped);
  }
  EXPECT_EQ(LocalRecognizer::Options().looped, LoopedText::OneCopy);  // what MERU runs
}

TEST(LocalModel, RescoringPrefersTheTextTheDecoderSays) {
  LocalRecognizer rec(small_model(TestModel::Answer), two_threads());
  std::vector<double> scores;
  EXPECT_FALSE(rec.score_last({"幾點", "幾號"}, scores));  // no recording yet
  EXPECT_EQ(preferred_text(rec, "幾點", {"幾點", "幾號"}), std::nullopt);
  ASSERT_EQ(rec.recognize(utterance()).text, "幾點");
  EXPECT_EQ(rec.last_heard(), "幾點");
  ASSERT_TRUE(rec.score_last({"幾號", "幾點", "幾點"}, scores));
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_GT(scores[1], scores[0]);
  EXPECT_EQ(scores[1], scores[2]);  // the same text scores the same, the state is reused alike
  EXPECT_LT(scores[1], 0.0);
  EXPECT_EQ(preferred_text(rec, "幾點", {"幾點", "幾號"}), 0u);
  EXPECT_EQ(preferred_text(rec, "幾點", {"幾號", "幾點"}), 1u);
  EXPECT_EQ(preferred_text(rec, "幾點", {"幾點", "幾點"}), std::nullopt);  // no difference
  // A text this recording was not heard as belongs to another recording.
  EXPECT_EQ(preferred_text(rec, "幾號", {"幾點", "幾號"}), std::nullopt);
}

TEST(LocalModel, TwoThreadsRecognisingAtOnceEachGetTheirText) {
  // Two callers at once (a recogniser is called from any thread) share one model.
  LocalRecognizer rec(small_model(TestModel::Answer), {2, true});
  Recognition a, b;
  std::thread other([&] { b = rec.recognize(utterance(2.0)); });
  a = rec.recognize(utterance(1.0));
  other.join();
  for (const Recognition* r : {&a, &b}) {
    EXPECT_EQ(r->kind, Recognition::Text) << r->text;
    EXPECT_EQ(r->text, "幾點");
    EXPECT_GE(r->no_speech, 0.0f);
    EXPECT_LE(r->no_speech, 1.0f);
  }
}

TEST(LocalModel, AStopEndsTheDecodeAndTheNextRecordingIsHeardAsEver) {
  // A listener that went off, a capture stopped: whisper's abort callback
  // sees the stop, and the decode ends without a text.
  LocalRecognizer rec(small_model(TestModel::Answer), two_threads());
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(rec.recognize(utterance(2.0), stop.get_token()).kind, Recognition::Failed);
  const Recognition r = rec.recognize(utterance(2.0), std::stop_source().get_token());
  EXPECT_EQ(r.kind, Recognition::Text) << r.text;
  EXPECT_EQ(r.text, "幾點");
}

TEST(LocalModel, RandomWeightsGiveSomeOutcomeNeverAFailure) {
  LocalRecognizer rec(small_model(TestModel::Random), two_threads());
  for (double seconds : {0.05, 1.0, 3.0}) {
    Recognition r = rec.recognize(utterance(seconds));
    EXPECT_NE(r.kind, Recognition::Failed) << seconds << " " << r.text;
    // Whatever came out is valid UTF-8 once it is heard.
    EXPECT_TRUE(is_valid_utf8(heard_from(r, "").text)) << r.text;
  }
  // Silence as well: nothing to hear is not an error either.
  EXPECT_NE(rec.recognize(Pcm16(16000, 0)).kind, Recognition::Failed);
}

TEST(LocalModel, BrokenFilesGiveTheirReasonAndNoCrash) {
  TempDir dir;
  const std::string whole = bytes_of(small_model(TestModel::Random));
  struct Case {
    std::string name;
    std::string bytes;  // the file's content; "-" for no file at all
    std::string reason;
  };
  std::vector<Case> cases = {
      {"missing.bin", "-", "is missing"},
      {"empty.bin", "", "is not a whisper model (no ggml header)"},
      {"picture.bin", "\x89PNG\r\n\x1a\n0000000000000000",
       "is not a whisper model (no ggml header)"},
      {"text.bin", "ggml-base.bin: 404 Not Found\n", "is not a whisper model (no ggml header)"},
      {"dims.bin", whole.substr(0, 4) + std::string(44, '\xff'),
       "is not a whisper model (its n_vocab is out of range)"},
      {"header.bin", whole.substr(0, 30), "it ends inside the header"},
      {"filters.bin", whole.substr(0, 1000), "it ends inside the mel filters"},
      {"vocab.bin", whole.substr(0, 70000), "it ends inside the vocabulary"},
      {"cut.bin", whole.substr(0, whole.size() / 2), "it ends inside tensor"},
      {"last.bin", whole.substr(0, whole.size() - 1),
       "it ends inside tensor decoder.blocks.0.cross_attn.out.bias"},
      {"extra.bin", whole + "garbage!", "is damaged (8 bytes after its last tensor)"},
  };
  // Header-only files the size of the real ones' headers: whisper.cpp would
  // load them as models of uninitialised weights.
  for (auto [name, dims] :
       {std::pair{"tiny", tiny_dims()}, {"base", base_dims()}, {"small", small_dims()}}) {
    TestModel m;
    m.dims = dims;
    m.header_only = true;
    write_test_model(dir.file(name), m);
    cases.push_back({name, bytes_of(dir.file(name)), "it has no weights after its vocabulary"});
  }
  // What stands in the model's place may be no file at all: each is named
  // for what it is, and none blocks (a FIFO nobody writes to) or is read
  // without end (/dev/zero).
  fs::create_directories(dir.file("folder.bin"));
  cases.push_back({"folder.bin", "-", "is a folder, not a model file"});
  ASSERT_EQ(mkfifo(dir.file("fifo.bin").c_str(), 0600), 0);
  cases.push_back({"fifo.bin", "-", "is a FIFO, not a model file"});
  fs::create_symlink("/dev/zero", dir.file("zero.bin"));
  cases.push_back({"zero.bin", "-", "is a device, not a model file"});
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  const std::string sock_path = dir.file("socket.bin");
  ASSERT_LT(sock_path.size(), sizeof at.sun_path);
  std::memcpy(at.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  ::close(sock);
  cases.push_back({"socket.bin", "-", "is a socket, not a model file"});
  // A folder in the path that is a file: nothing can stand there.
  write_bytes(dir.file("file.bin"), "x");
  cases.push_back({"file.bin/model.bin", "-", "is missing"});
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    if (c.bytes != "-") write_bytes(path, c.bytes);
    Status s = check_whisper_model(path);
    EXPECT_FALSE(s) << c.name;
    EXPECT_NE(s.message.find(path), std::string::npos) << c.name << ": " << s.message;
    EXPECT_NE(s.message.find(c.reason), std::string::npos) << c.name << ": " << s.message;

    LocalRecognizer rec(path, two_threads());
    Recognition r = rec.recognize(utterance(1));
    EXPECT_EQ(r.kind, Recognition::Failed) << c.name;
    EXPECT_NE(r.text.find(c.reason), std::string::npos) << c.name << ": " << r.text;
  }
}

TEST(LocalModel, ClaimedLengthsCostNoMemoryTheFileDoesNotHold) {
  // A vocabulary word that claims 1.9 GB in a sparse 2 GB file (a few KB on
  // disk): the claim is refused before anything is allocated for it.
  TempDir dir;
  const std::string whole = bytes_of(small_model(TestModel::Random));
  // Header (4 + 11 * 4), the mel filters (two counts and their floats), the
  // word count: the first word's length comes next.
  std::int32_t n_mel = 0, n_fft = 0;
  std::memcpy(&n_mel, whole.data() + 48, 4);
  std::memcpy(&n_fft, whole.data() + 52, 4);
  const std::size_t first_word = 56 + std::size_t(n_mel) * std::size_t(n_fft) * 4 + 4;
  std::string bytes = whole.substr(0, first_word);
  const std::uint32_t claim = 1900u << 20;
  bytes.append(reinterpret_cast<const char*>(&claim), 4);
  const std::string path = dir.file("sparse.bin");
  write_bytes(path, bytes);
  fs::resize_file(path, std::uintmax_t(2) << 30);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  Status s = check_whisper_model(path);
  EXPECT_NE(s.message.find("is not a whisper model (a word of its vocabulary is 1992294400 "
                           "bytes long)"),
            std::string::npos)
      << s.message;
  LocalRecognizer rec(path, two_threads());
  EXPECT_FALSE(rec.ready());
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "KiB more at peak";
}

TEST(LocalModel, AModelInstalledAfterAFailedLoadIsPickedUp) {
  TempDir dir;
  const std::string path = dir.file("ggml-late.bin");
  LocalRecognizer rec(path, two_threads());
  EXPECT_EQ(rec.recognize(utterance(1)).kind, Recognition::Failed);
  fs::copy_file(small_model(TestModel::Answer), path);
  Recognition r = rec.recognize(utterance(1));
  EXPECT_EQ(r.kind, Recognition::Text);
  EXPECT_EQ(r.text, "幾點");
}

TEST(LocalContext, ShortenedToTheUtterancePlusASecondAboveTheFloor) {
  struct Case {
    std::size_t samples;
    int floor;
    int positions;
  };
  const std::vector<Case> cases = {
      {0, 0, 64},
      {320, 0, 64},
      {32000, 0, 192},
      {160000, 0, 576},
      {16000 * 28, 0, 1472},
      {16000 * 29, 0, 1500},
      {16000 * 60, 0, 1500},
      {22400, 384, 384},
      {160000, 384, 576},
      {0, 2000, 1500},
      {32000, -5, 192},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortened_audio_context(c.samples, 1500, c.floor), c.positions)
        << c.samples << " samples, floor " << c.floor;
}

TEST(LocalTokens, ABoundForEachSecondBegun) {
  struct Case {
    std::size_t samples;
    int tokens;
  };
  const std::vector<Case> cases = {
      {0, 13}, {15999, 13}, {16000, 18}, {22400, 18}, {16000 * 10, 63}};
  for (const Case& c : cases) EXPECT_EQ(most_tokens(c.samples, 8, 5), c.tokens) << c.samples;
}

TEST(ServiceChoice, AutoPicksLocalWhenTheModelIsThereElseGoogle) {
  // `ready` is what the listening row names; `todo` the one thing to do
  // when no service can work (then `ready` is empty).
  struct Case {
    std::string service, key, model, problem;
    std::string chosen;
    std::string line_has;
    std::string ready, todo;
    std::string model_file = "ggml-base.bin";
    std::string url = "https://speech.googleapis.com/v1/speech:recognize";
  };
  const std::string get_base = "執行 meru --get-model base";
  const std::string set_key = "在 meru.toml 設定 recognition.api_key";
  const std::string fetched = user_data_folder() + "/ggml-base.bin";
  const std::vector<Case> cases = {
      {"auto", "", "/d/ggml-base.bin", "", "local", "本機，使用 /d/ggml-base.bin（在背景載入）",
       "本機 base", ""},
      {"auto", "k", "/d/ggml-base.bin", "", "local", "本機，使用 /d/ggml-base.bin", "本機 base",
       ""},
      {"auto", "k", "", "", "google", "google（沒有模型檔 ggml-base.bin）", "Google", ""},
      {"auto", "", "", "", "google",
       "沒有能用的服務：本機辨識沒有模型檔 ggml-base.bin（執行 meru --get-model base），"
       "google 沒有 recognition.api_key",
       "", get_base},
      {"auto", "", "", "", "google", "（執行 meru --get-model small）", "",
       "執行 meru --get-model small", "ggml-small.bin"},
      {"auto", "", "/d/ggml-base.bin", "the speech model /d/ggml-base.bin is truncated", "local",
       "本機，有問題：the speech model /d/ggml-base.bin is truncated", "",
       "換掉損壞的 /d/ggml-base.bin"},
      // A damaged model where the download puts it: the download mends it.
      {"auto", "", fetched, "the speech model is truncated", "local",
       "truncated（執行 meru --get-model base）", "", get_base},
      {"local", "k", "", "", "local", "本機，但是找不到模型檔 ggml-base.bin", "", get_base},
      {"local", "", "", "", "local", "把 mine.bin 放進工作資料夾", "", "把 mine.bin 放進工作資料夾",
       "mine.bin"},
      {"local", "", "/d/ggml-base.bin", "", "local", "本機，使用 /d/ggml-base.bin", "本機 base",
       ""},
      {"local", "", "/m/tiny-q5.bin", "", "local", "本機，使用 /m/tiny-q5.bin", "本機 tiny-q5.bin",
       "", "/m/tiny-q5.bin"},
      {"google", "", "/d/ggml-base.bin", "", "google",
       "google，https://speech.googleapis.com/v1/speech:recognize"
       "（沒有設定 recognition.api_key）",
       "", set_key},
      {"google", "k", "", "", "google", "google，https://speech.googleapis.com/", "Google", ""},
      {"openai", "", "/d/ggml-base.bin", "", "openai", "openai，https://asr.lan:8080/v1/audio",
       "asr.lan:8080", "", "ggml-base.bin", "https://asr.lan:8080/v1/audio/transcriptions?x=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " " + c.model + " " + c.model_file);
    Settings s;
    s.recognition_service = choice_of(kRecognitionServices, c.service).value();
    s.recognition_api_key = c.key;
    s.recognition_model_file = c.model_file;
    s.recognition_url = c.url;
    ServiceChoice got = choose_recognition_service(s, c.model, c.problem);
    EXPECT_EQ(choice_name(kRecognitionServices, got.service), c.chosen);
    EXPECT_EQ(got.line.rfind("語音辨識：", 0), 0u) << got.line;
    EXPECT_NE(got.line.find(c.line_has), std::string::npos) << got.line;
    EXPECT_EQ(got.line.find('\n'), std::string::npos) << "one line: " << got.line;
    EXPECT_EQ(got.ready, c.ready);
    EXPECT_EQ(got.todo, c.todo);
    if (!c.key.empty()) {
      EXPECT_EQ(got.line.find(c.key + ")"), std::string::npos) << "no key in " << got.line;
    }
  }
}

TEST(ServiceChoice, DefaultsAreAutoBaseModelAndTheCores) {
  Settings s;
  EXPECT_EQ(s.recognition_service, RecognitionService::Auto);
  EXPECT_EQ(s.recognition_model_file, "ggml-base.bin");
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  EXPECT_EQ(recognition_threads(s), std::clamp(cores, 1, 8));
  s.recognition_threads = 3;
  EXPECT_EQ(recognition_threads(s), 3);
  Settings loaded =
      parse_settings("[recognition]\nmodel_file = \"ggml-small.bin\"\nthreads = 6\n", "t");
  EXPECT_EQ(loaded.recognition_model_file, "ggml-small.bin");
  EXPECT_EQ(recognition_threads(loaded), 6);
  // Out of range: the built-in value, the cores.
  Settings wild = parse_settings("[recognition]\nthreads = 1000\n", "t");
  EXPECT_EQ(recognition_threads(wild), std::clamp(cores, 1, 8));
}

TEST(ModelLookup, WorkingDirectoryThenTheUserDataFolder) {
  TempDir dir;
  const std::string old_cwd = fs::current_path().string();
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";

  setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  EXPECT_EQ(
      model_file_candidates("ggml-base.bin"),
      (std::vector<std::string>{"ggml-base.bin", (dir.path / "data/meru/ggml-base.bin").string()}));
  EXPECT_EQ(model_file_candidates("models/ggml-base.bin"),
            (std::vector<std::string>{"models/ggml-base.bin"}));
  EXPECT_EQ(model_file_candidates("/opt/m.bin"), (std::vector<std::string>{"/opt/m.bin"}));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(user_data_folder(), home + "/.local/share/meru");
  setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);

  fs::create_directories(dir.path / "work");
  fs::create_directories(dir.path / "data/meru");
  fs::current_path(dir.path / "work");
  EXPECT_EQ(find_model_file("ggml-base.bin"), "");
  write_bytes((dir.path / "data/meru/ggml-base.bin").string(), "x");
  EXPECT_EQ(find_model_file("ggml-base.bin"), (dir.path / "data/meru/ggml-base.bin").string());
  write_bytes((dir.path / "work/ggml-base.bin").string(), "x");
  EXPECT_EQ(find_model_file("ggml-base.bin"), "ggml-base.bin");
  // Whatever stands in the model's place is found, so that the check can
  // say what it is; a link that leads nowhere is not there.
  fs::create_directories(dir.path / "work/ggml-dir.bin");
  EXPECT_EQ(find_model_file("ggml-dir.bin"), "ggml-dir.bin");
  fs::create_symlink(dir.path / "nowhere", dir.path / "work/ggml-gone.bin");
  write_bytes((dir.path / "data/meru/ggml-gone.bin").string(), "x");
  EXPECT_EQ(find_model_file("ggml-gone.bin"), (dir.path / "data/meru/ggml-gone.bin").string());

  fs::current_path(old_cwd);
  if (old_xdg)
    setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
