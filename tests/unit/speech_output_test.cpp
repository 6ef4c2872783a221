// Speech output end to end on SDL's disk audio driver: everything the mixer
// plays lands as raw mono S16 samples in SDL_DISKAUDIOFILE, so the tests can
// see when speech sounded and for how long.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/receiver.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "app/media.h"
#include "core/state.h"
#include "speech/chime.h"
#include "speech/pcm_player.h"
#include "speech/speaker.h"
#include "speech/speech.h"
#include "speech/tts.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

namespace {

constexpr double kRate = kMixRate;
constexpr double kChimeSeconds = 1.0;
constexpr double kChimeHz = 3000;
constexpr int kChimeAmplitude = 6000;
constexpr int kLoud = 600;  // a sample above this is sound, not silence

std::unique_ptr<TempDir> g_tmp;
fs::path g_dir;     // the tests' working directory, g_tmp's
fs::path g_output;  // SDL_DISKAUDIOFILE

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Files a write of a speech file left behind beside it.
int partial_files() {
  int n = 0;
  std::error_code ec;  // a removed working directory holds none
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".part") ++n;
  return n;
}

void put16(std::ofstream& o, int v) { o.put(char(v & 0xff)).put(char((v >> 8) & 0xff)); }
void put32(std::ofstream& o, std::uint32_t v) {
  put16(o, int(v & 0xffff));
  put16(o, int(v >> 16));
}

// The chime: a steady tone, long enough that speech starting after it would
// be told apart from speech sounding with it.
Samples chime_samples() {
  Samples s(std::size_t(kChimeSeconds * kRate));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = std::int16_t(kChimeAmplitude * std::sin(2 * M_PI * kChimeHz * double(i) / kRate));
  return s;
}

void write_wav(const fs::path& p, const Samples& s) {
  std::ofstream o(p, std::ios::binary);
  const std::uint32_t bytes = std::uint32_t(s.size() * 2);
  o.write("RIFF", 4);
  put32(o, 36 + bytes);
  o.write("WAVEfmt ", 8);
  put32(o, 16);
  put16(o, 1);
  put16(o, 1);
  put32(o, std::uint32_t(kRate));
  put32(o, std::uint32_t(kRate * 2));
  put16(o, 2);
  put16(o, 16);
  o.write("data", 4);
  put32(o, bytes);
  o.write(reinterpret_cast<const char*>(s.data()), std::streamsize(bytes));
}

// The 16-bit samples of a WAV file (its "data" chunk), as `lame --decode` writes it.
Samples read_wav(const fs::path& p, int& rate) {
  const std::vector<std::uint8_t> b = read_bytes(p);
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
  };
  rate = 0;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t len = u32(at + 4);
    if (std::equal(b.begin() + long(at), b.begin() + long(at) + 4, "fmt "))
      rate = int(u32(at + 12));
    if (std::equal(b.begin() + long(at), b.begin() + long(at) + 4, "data")) {
      const std::size_t n = std::min<std::size_t>(len, b.size() - at - 8) / 2;
      Samples s(n);
      std::memcpy(s.data(), b.data() + at + 8, n * 2);
      return s;
    }
    at += 8 + len + (len & 1);
  }
  return {};
}

int run_program(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// First and last loud sample; {0, 0} when there is none.
struct Span {
  std::size_t first = 0, last = 0;
  double seconds() const { return last > first ? double(last - first) / kRate : 0; }
};
Span loud_span(const Samples& s) {
  Span sp;
  bool any = false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::abs(int(s[i])) > kLoud) {
      if (!any) sp.first = i;
      sp.last = i;
      any = true;
    }
  return sp;
}

double energy(const Samples& s, std::size_t from, std::size_t to) {
  double e = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) e += double(s[i]) * s[i];
  return e;
}

// The share of the window's energy at one frequency (Goertzel).
double tone_share(const Samples& s, std::size_t from, std::size_t to, double hz) {
  const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
  double p1 = 0, p2 = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double p = s[i] + c * p1 - p2;
    p2 = p1;
    p1 = p;
  }
  const double power = p1 * p1 + p2 * p2 - c * p1 * p2;
  return 2 * power / double(to - from) / energy(s, from, to);
}

std::uintmax_t output_size() {
  std::error_code ec;
  const auto n = fs::file_size(g_output, ec);
  return ec ? 0 : n;
}

// What the device played from byte `offset` on. Waits first, so that the
// driver's buffered writes of the last blocks have reached the file.
Samples output_from(std::uintmax_t offset) {
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::vector<std::uint8_t> b = read_bytes(g_output);
  if (offset >= b.size()) return {};
  Samples s((b.size() - offset) / 2);
  std::memcpy(s.data(), b.data() + offset, s.size() * 2);
  return s;
}

bool holds_open(const std::string& name) {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(e.path(), ec);
    if (!ec && target.filename() == name) return true;
  }
  return false;
}

class SpeechOutput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_tmp = std::make_unique<TempDir>("meru-speech");
    g_dir = g_tmp->path;
    ASSERT_FALSE(g_dir.empty());
    g_output = g_dir / "speaker.raw";
    ASSERT_EQ(chdir(g_dir.c_str()), 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", g_output.c_str(), 1);
    write_wav("py.wav", chime_samples());
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    SDL_Quit();
    std::error_code ec;
    fs::current_path("/", ec);
    g_tmp.reset();
  }
  void SetUp() override {
    fs::current_path(g_dir);
    // The mixer and chime exactly as start-up opens them, then the speaker.
    Status s = load_chime(st);
    ASSERT_TRUE(s.ok()) << s.message;
    install_chime(st);
    install_speaker(st);
  }
  void TearDown() override {
    Mix_HaltChannel(-1);
    if (st.chime_sound) Mix_FreeChunk(st.chime_sound);
    st.chime_sound = nullptr;
    Mix_CloseAudio();
  }

  // Runs `say` and returns what was played meanwhile and how long it took.
  Samples played_during(const std::function<void()>& say, double* seconds = nullptr,
                        std::uintmax_t* end_offset = nullptr) {
    const std::uintmax_t start = output_size();
    const auto t0 = std::chrono::steady_clock::now();
    say();
    if (seconds)
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (end_offset) *end_offset = output_size() - start;
    return output_from(start);
  }

  // The speech file decoded by an independent decoder.
  Samples decode(const std::string& mp3) {
    const std::vector<std::uint8_t> b = read_bytes(mp3);
    EXPECT_GE(b.size(), 2u);
    if (b.size() >= 2) {
      EXPECT_EQ(b[0], 0xff) << "no MP3 frame sync at the start of " << mp3;
      EXPECT_EQ(b[1] & 0xe0, 0xe0) << "no MP3 frame sync at the start of " << mp3;
    }
    EXPECT_EQ(run_program({"lame", "--quiet", "--decode", mp3, "decoded.wav"}), 0);
    int rate = 0;
    Samples s = read_wav("decoded.wav", rate);
    EXPECT_EQ(rate, kMixRate);
    return s;
  }

  AppState st;
};

TEST_F(SpeechOutput, EngineMakesSpeechAtTheMixerRate) {
  SpeechAudio a;
  ASSERT_TRUE(synthesize("cmn-latn-pinyin", "你好", a).ok());
  EXPECT_EQ(a.rate, kMixRate);  // so the mixer plays speech without resampling
  EXPECT_GT(loud_span(a.samples).seconds(), 0.3);
  // Spaced letters are read, not dropped.
  ASSERT_TRUE(synthesize("cmn-latn-pinyin", "G B", a).ok());
  EXPECT_GT(loud_span(a.samples).seconds(), 0.2);
}

TEST_F(SpeechOutput, SayxWritesAnMp3AndReturnsWhenItHasBeenPlayed) {
  double took = 0;
  std::uintmax_t at_return = 0;
  const Samples out = played_during([&] { say(st, "下午3點07分"); }, &took, &at_return);

  const Samples decoded = decode("temp.mp3");
  const Span file = loud_span(decoded);
  ASSERT_GT(file.seconds(), 0.8) << "the file holds no speech";
  const Span heard = loud_span(out);
  EXPECT_NEAR(heard.seconds(), file.seconds(), 0.25) << "the device did not play the whole file";
  EXPECT_GE(took, file.seconds()) << "say returned before playback ended";
  // Nothing of it sounds later than the driver's buffering after the return.
  const std::size_t late = std::size_t(at_return / 2 + 0.5 * kRate);
  EXPECT_LT(heard.last, late) << "speech went on after say returned";
  EXPECT_FALSE(holds_open("temp.mp3"));
  EXPECT_EQ(partial_files(), 0);
}

TEST_F(SpeechOutput, TwoCallsBothSpeakAndTheSecondReplacesTheFile) {
  const Samples first = played_during([&] { say(st, "一二三"); });
  const std::vector<std::uint8_t> first_file = read_bytes("temp.mp3");
  const double first_len = loud_span(decode("temp.mp3")).seconds();

  const Samples second = played_during([&] { say(st, "今天天氣很好，我們去公園散步"); });
  const double second_len = loud_span(decode("temp.mp3")).seconds();

  EXPECT_GT(loud_span(first).seconds(), 0.5);
  EXPECT_NEAR(loud_span(second).seconds(), second_len, 0.25);
  EXPECT_NE(read_bytes("temp.mp3"), first_file);
  EXPECT_GT(second_len, first_len + 0.5) << "temp.mp3 still holds the first utterance";
  EXPECT_FALSE(holds_open("temp.mp3"));

  // say_echo speaks through its own file and leaves temp.mp3 alone.
  const std::vector<std::uint8_t> kept = read_bytes("temp.mp3");
  const Samples echo = played_during([&] { say_echo(st, "一二三"); });
  EXPECT_GT(loud_span(echo).seconds(), 0.5);
  EXPECT_NEAR(loud_span(decode("temp1.mp3")).seconds(), first_len, 0.1);
  EXPECT_EQ(read_bytes("temp.mp3"), kept);
  EXPECT_FALSE(holds_open("temp1.mp3"));
}

TEST_F(SpeechOutput, ChimeIsNotWaitedForAndSoundsTogetherWithSpeech) {
  double took = 0;
  const Samples out = played_during(
      [&] {
        chime(st);
        say(st, "下午3點07分");
      },
      &took);
  const double speech_len = loud_span(decode("temp.mp3")).seconds();
  const Span heard = loud_span(out);
  ASSERT_GT(speech_len, 0.8);

  // Chime then speech one after the other would last their sum.
  EXPECT_LT(heard.seconds(), kChimeSeconds + speech_len - 0.5);
  EXPECT_GE(heard.seconds(), std::max(kChimeSeconds, speech_len) - 0.2);
  EXPECT_LT(took, kChimeSeconds + speech_len - 0.3);

  // Inside the chime's second both sound: its tone is there, and more
  // energy than the chime alone carries.
  const std::size_t from = heard.first + std::size_t(0.25 * kRate);
  const std::size_t to = heard.first + std::size_t(0.75 * kRate);
  const Samples chime_alone = chime_samples();
  const double chime_energy =
      energy(chime_alone, std::size_t(0.25 * kRate), std::size_t(0.75 * kRate));
  EXPECT_GT(tone_share(out, from, to, kChimeHz), 0.2) << "the chime is not in the output";
  EXPECT_GT(energy(out, from, to), 1.3 * chime_energy) << "no speech while the chime sounds";
}

TEST_F(SpeechOutput, FailuresGiveOneLineAndTheNextCallSpeaks) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> break_it;
    std::function<void(AppState&)> mend_it;
    const char* cause;  // part of the logged line
  };
  const Case cases[] = {
      {"unknown voice", [](AppState& s) { s.settings.voice = "no-such-voice"; },
       [](AppState& s) { s.settings.voice = "cmn-latn-pinyin"; }, "no-such-voice"},
      {"temp.mp3 is a directory",
       [](AppState&) { fs::remove("temp.mp3"), fs::create_directory("temp.mp3"); },
       [](AppState&) { fs::remove("temp.mp3"); }, "temp.mp3"},
      {"working directory removed",
       [](AppState&) {
         fs::create_directory(g_dir / "gone");
         fs::current_path(g_dir / "gone");
         fs::remove(g_dir / "gone");
       },
       [](AppState&) { fs::current_path(g_dir); }, "temp.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.break_it(st);
    ConsoleCapture console;
    double took = 0;
    played_during([&] { say(st, "一二三"); }, &took);
    const std::string log = console.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.rfind("語音輸出失敗: ", 0), 0u) << log;
    EXPECT_NE(log.find(c.cause), std::string::npos) << log;
    EXPECT_EQ(partial_files(), 0);
    c.mend_it(st);

    console.start();
    const Samples out = played_during([&] { say(st, "一二三"); });
    EXPECT_EQ(console.text(), "");
    EXPECT_GT(loud_span(out).seconds(), 0.5) << "the next call did not speak";
  }
}

TEST_F(SpeechOutput, WithoutASoundOutputTheSentenceIsLoggedAndWrittenNotPlayed) {
  Mix_CloseAudio();
  fs::remove("temp.mp3");
  ConsoleCapture console;
  const std::uintmax_t before = output_size();
  say(st, "一二三");
  EXPECT_EQ(console.text(), "🔇 一二三\n");
  EXPECT_EQ(output_size(), before) << "something was played with the mixer closed";
  EXPECT_GT(decode("temp.mp3").size(), 0u) << "the speech file was not written";
  Mix_FreeChunk(st.chime_sound);
  st.chime_sound = nullptr;
  ASSERT_TRUE(load_chime(st).ok());
}

TEST_F(SpeechOutput, PlantedLinksNeverRedirectTheSpeechFile) {
  // Someone else's file, and links planted where the speech file and its
  // partial file are written: the speech lands in a file of its own, the
  // linked file keeps its bytes.
  struct Case {
    const char* name;
    const char* link;
  };
  for (const Case& c : {Case{"partial file", "temp.mp3.part"}, Case{"speech file", "temp.mp3"}}) {
    SCOPED_TRACE(c.name);
    fs::remove("temp.mp3");
    fs::remove("temp.mp3.part");
    const fs::path victim = g_dir / "victim.txt";
    std::ofstream(victim, std::ios::binary) << "do not overwrite";
    fs::create_symlink(victim, c.link);
    played_during([&] { say(st, "一二三"); });
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read_bytes(victim).data()),
                          read_bytes(victim).size()),
              "do not overwrite");
    EXPECT_FALSE(fs::is_symlink("temp.mp3"));
    EXPECT_GT(loud_span(decode("temp.mp3")).seconds(), 0.5);
    fs::remove("temp.mp3.part");
    EXPECT_EQ(partial_files(), 0);
    fs::remove(victim);
  }
}

}  // namespace

// The trim sees the engine's blocks, which split the audio anywhere: the
// result must not depend on where, and only the ends may lose quiet.
TEST(SilenceTrimTest, DropsTheQuietEndsAndKeepsThePausesInside) {
  constexpr std::size_t kKeep = 3;
  // quiet lead-in, a word, a pause inside the sentence, a word, quiet tail
  Samples in(20, 5);
  in.insert(in.end(), 4, 1000);
  in.insert(in.end(), 10, 0);
  in.insert(in.end(), 2, -900);
  in.insert(in.end(), 30, 7);
  Samples want(kKeep, 5);
  want.insert(want.end(), 4, 1000);
  want.insert(want.end(), 10, 0);
  want.insert(want.end(), 2, -900);
  want.insert(want.end(), kKeep, 7);
  for (std::size_t block : {std::size_t(1), std::size_t(7), in.size()}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    SilenceTrim trim(100, kKeep);
    Samples out;
    for (std::size_t at = 0; at < in.size(); at += block)
      trim.feed(in.data() + at, std::min(block, in.size() - at), out);
    trim.finish(out);
    EXPECT_EQ(out, want);
  }
  SilenceTrim silent(100, kKeep);
  Samples out;
  silent.feed(in.data(), 20, out);
  silent.finish(out);
  EXPECT_TRUE(out.empty()) << "a text without sound plays nothing";
}
