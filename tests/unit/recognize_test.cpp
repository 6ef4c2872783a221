// Recognition services: what each answer means, what each request carries,
// and both services end to end against a fake HTTPS service on loopback.
#include "speech/recognize.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/settings.h"

extern char** environ;

namespace {

using nlohmann::json;

struct Answer {
  long status;
  std::string body;
  Recognition::Kind kind;
  std::string text;
};

void expect_answers(const char* service, Recognition (*parse)(long, const std::string&),
                    const std::vector<Answer>& table) {
  for (const Answer& a : table) {
    Recognition r = parse(a.status, a.body);
    EXPECT_EQ(r.kind, a.kind) << service << " " << a.status << " " << a.body;
    EXPECT_EQ(r.text, a.text) << service << " " << a.status << " " << a.body;
  }
}

const auto T = Recognition::Text;
const auto U = Recognition::Unintelligible;
const auto F = Recognition::Failed;
const std::string kBad = "the service's answer is not valid JSON";
const std::string kBroken = "the service's answer has a broken result";

TEST(GoogleAnswer, MapsOntoTheThreeOutcomes) {
  expect_answers(
      "google", parse_google_answer,
      {
          {200, R"({"results":[{"alternatives":[{"transcript":"幾點","confidence":0.9}]}]})", T,
           "幾點"},
          {200,
           R"({"results":[{"alternatives":[{"transcript":"打開"},{"transcript":"X"}]},{"alternatives":[{"transcript":" word"}]}]})",
           T, "打開 word"},
          {200, "{}", U, ""},
          {200, R"({"results":[]})", U, ""},
          {200, R"({"results":[{"alternatives":[]}]})", U, ""},
          {200, R"({"results":[{"alternatives":[{"transcript":""}]}]})", U, ""},
          {200, R"({"totalBilledTime":"1s","requestId":"7"})", U, ""},
          {400,
           R"({"error":{"code":400,"message":"Invalid recognition 'config'.","status":"INVALID_ARGUMENT"}})",
           F, "Invalid recognition 'config'."},
          {403, R"({"error":{"code":403,"status":"PERMISSION_DENIED"}})", F, "HTTP status 403"},
          {500, "<html>oops</html>", F, "HTTP status 500"},
          {503, "", F, "HTTP status 503"},
          {200, "", F, kBad},
          {200, "{\"results\": [", F, kBad},
          {200, "[1,2]", F, kBad},
          {200, "\"text\"", F, kBad},
          {200, "{\"results\":\"幾點\"}", F, "the service's answer has no result list"},
          {200, R"({"results":[7]})", F, kBroken},
          {200, R"({"results":[{"alternatives":{"transcript":"a"}}]})", F, kBroken},
          {200, R"({"results":[{"alternatives":[{"transcript":5}]}]})", F, kBroken},
          {200, "{\"results\":[{\"alternatives\":[{\"transcript\":\"\xff\xfe\"}]}]}", F, kBad},
      });
}

TEST(OpenAiAnswer, MapsOntoTheThreeOutcomes) {
  expect_answers(
      "openai", parse_openai_answer,
      {
          {200, R"({"text":"幾點"})", T, "幾點"},
          {200, R"({"text":" 幾點\n"})", T, "幾點"},
          {200, R"({"text":"word 去哪裡了"})", T, "word 去哪裡了"},
          {200, R"({"text":""})", U, ""},
          {200, R"({"text":"  \n"})", U, ""},
          {200, R"({"text":"[BLANK_AUDIO]"})", U, ""},
          {200, R"({"text":" [BLANK_AUDIO]\n"})", U, ""},
          {400, R"({"error":{"message":"Invalid file format.","type":"invalid_request_error"}})", F,
           "Invalid file format."},
          {500, R"({"error":"model not loaded"})", F, "model not loaded"},
          {502, "Bad Gateway", F, "HTTP status 502"},
          {200, "{\"text\": ", F, kBad},
          {200, R"({"transcript":"幾點"})", F, "the service's answer has no text"},
          {200, R"({"text":null})", F, "the service's answer has no text"},
      });
}

Pcm16 ramp(std::size_t n) {
  Pcm16 a(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<std::int16_t>(i * 37 - 20000);
  return a;
}

TEST(RecognitionRequest, GoogleSendsBase64Linear16InTaiwanChineseWithTheKeyHeader) {
  Settings s;
  s.recognition_api_key = "secret-key-1";
  HttpRequest req;
  ASSERT_TRUE(google_request(s, ramp(3), req));
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://speech.googleapis.com/v1/speech:recognize");
  json body = json::parse(req.body);
  EXPECT_EQ(body["config"]["encoding"], "LINEAR16");
  EXPECT_EQ(body["config"]["sampleRateHertz"], 16000);
  EXPECT_EQ(body["config"]["languageCode"], "zh-TW");
  // -20000, -19963, -19926 as little-endian bytes
  EXPECT_EQ(body["audio"]["content"], base64_encode(std::string("\xe0\xb1\x05\xb2\x2a\xb2", 6)));
  EXPECT_EQ(req.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Content-Type", "application/json; charset=utf-8"},
                             {"X-Goog-Api-Key", "secret-key-1"}}));
  EXPECT_EQ(req.body.find("secret-key-1"), std::string::npos);
}

TEST(RecognitionRequest, GoogleWithoutAKeyNamesTheSetting) {
  HttpRequest req;
  Status st = google_request(Settings{}, ramp(3), req);
  EXPECT_FALSE(st.ok);
  EXPECT_NE(st.message.find("recognition.api_key"), std::string::npos);
  Recognition r = recognize_speech(Settings{}, ramp(3));
  EXPECT_EQ(r.kind, F);
  EXPECT_NE(r.text.find("recognition.api_key"), std::string::npos);
}

TEST(RecognitionRequest, UnknownServiceFails) {
  Settings s;
  s.recognition_service = "bing";
  Recognition r = recognize_speech(s, ramp(3));
  EXPECT_EQ(r.kind, F);
  EXPECT_NE(r.text.find("recognition.service"), std::string::npos);
}

TEST(RecognitionRequest, Base64AndWavAreExact) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64_encode("\xff\xfe\xfd"), "//79");
  const std::string wav = wav_file(ramp(5));
  ASSERT_EQ(wav.size(), 44u + 10u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(std::string(wav.data() + 24, 4), std::string("\x80\x3e\x00\x00", 4));  // 16000 Hz
  EXPECT_EQ(wav.substr(44), pcm16_le_bytes(ramp(5)));
}

TEST(RecognitionRequest, KeyIsScrubbedFromTexts) {
  EXPECT_EQ(scrub_secret("bad key abc and abc", "abc"), "bad key *** and ***");
  EXPECT_EQ(scrub_secret("aaaa", "aa"), "******");
  EXPECT_EQ(scrub_secret("nothing", ""), "nothing");
}

// --- against the fake service -------------------------------------------

// The fake recognition service of tests/e2e, run as a child process in a
// directory of its own.
struct FakeService {
  std::string dir;
  pid_t pid = -1;
  int port = 0;

  FakeService() {
    char tmpl[] = "/tmp/meru-recognizer-XXXXXX";
    dir = mkdtemp(tmpl);
    const std::string script = std::string(MERU_SOURCE_DIR) + "/tests/e2e/meru_e2e_recognizer.py";
    std::vector<std::string> args = {"python3", "-B", script, dir, "幾點"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    for (int i = 0; i < 600 && port == 0; ++i) {  // certificates take a moment
      std::ifstream f(dir + "/port");
      if (!(f >> port)) port = 0;
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~FakeService() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
  Settings settings(const std::string& service, const std::string& outcome,
                    const std::string& key) const {
    Settings s;
    s.recognition_service = service;
    s.recognition_api_key = key;
    s.ca_file = dir + "/ca.pem";
    s.timeout_s = 2;
    const std::string tail =
        service == "google" ? "/v1/speech:recognize" : "/v1/audio/transcriptions";
    s.recognition_url =
        "https://localhost:" + std::to_string(port) + "/" + service + "/" + outcome + tail;
    return s;
  }
  std::vector<json> requests() const {
    std::vector<json> out;
    std::ifstream f(dir + "/requests.jsonl");
    for (std::string line; std::getline(f, line);)
      if (!line.empty()) out.push_back(json::parse(line));
    return out;
  }
};

struct Outcome {
  std::string outcome;
  const char* key;
  Recognition::Kind kind;
  std::string text;  // exact, or a part of it for failures ("~...")
};

TEST(RecognitionService, BothServicesOverHttpsAnswerFromTheTable) {
  FakeService fake;
  ASSERT_GT(fake.port, 0) << "the fake service did not start";
  const std::string key = "k3y-Zq81-never-shown";
  const Pcm16 audio = ramp(16000);  // one second
  const std::vector<Outcome> table = {
      {"text", "K", T, "幾點"},
      {"split", "K", T, "幾點"},
      {"noresult", "K", U, ""},
      {"error400", "K", F, "Invalid audio: sample rate mismatch"},
      {"error500", "K", F, "HTTP status 500"},
      {"badjson", "K", F, kBad},
      {"close", "K", F, "~"},
      {"stall", "K", F, "~"},
  };
  for (const std::string service : {"google", "openai"}) {
    std::size_t sent = 0;
    for (const Outcome& o : table) {
      const std::string name = service + "/" + o.outcome;
      const auto t0 = std::chrono::steady_clock::now();
      Recognition r = recognize_speech(fake.settings(service, o.outcome, key), audio);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      EXPECT_EQ(r.kind, o.kind) << name << ": " << r.text;
      if (o.text.rfind("~", 0) == 0)
        EXPECT_FALSE(r.text.empty()) << name;
      else
        EXPECT_EQ(r.text, o.text) << name;
      EXPECT_EQ(r.text.find(key), std::string::npos) << name;
      if (o.outcome == "stall") {
        EXPECT_LT(took, 5.5) << name << ": the 2 s time-out did not stop the request";
      }
      ++sent;
      auto seen = fake.requests();
      ASSERT_GE(seen.size(), 1u) << name;
      const json& last = seen.back();
      EXPECT_EQ(last["dialect"], service) << name;
      EXPECT_EQ(last["outcome"], o.outcome) << name;
      EXPECT_EQ(last["key"], key) << name;
      EXPECT_FALSE(last.contains("broken")) << name << ": " << last.dump();
      EXPECT_EQ(last["language"], service == "google" ? "zh-TW" : "zh") << name;
      EXPECT_EQ(last["rate"], 16000) << name;
      EXPECT_EQ(last["channels"], 1) << name;
      EXPECT_EQ(last["bits"], 16) << name;
      EXPECT_EQ(last["samples"], 16000) << name;
      EXPECT_EQ(last["encoding"], service == "google" ? "LINEAR16" : "WAV") << name;
      if (service == "openai") {
        EXPECT_EQ(last["model"], "whisper-1") << name;
        EXPECT_EQ(last["response_format"], "json") << name;
      }
    }
    EXPECT_EQ(fake.requests().size() % table.size(), 0u);
  }
}

TEST(RecognitionService, MissingKeyNamesTheSettingForBothServices) {
  FakeService fake;
  ASSERT_GT(fake.port, 0);
  // Google: refused before anything is sent.
  Recognition g = recognize_speech(fake.settings("google", "text", ""), ramp(1600));
  EXPECT_EQ(g.kind, F);
  EXPECT_NE(g.text.find("recognition.api_key"), std::string::npos) << g.text;
  EXPECT_TRUE(fake.requests().empty());
  // OpenAI-compatible: sent without a key (local servers need none); the
  // service's refusal names the setting.
  Recognition o = recognize_speech(fake.settings("openai", "text", ""), ramp(1600));
  EXPECT_EQ(o.kind, F);
  EXPECT_NE(o.text.find("recognition.api_key"), std::string::npos) << o.text;
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0]["key"], "");
  EXPECT_EQ(fake.requests()[0]["headers"].dump().find("Authorization"), std::string::npos);
  // ... and a server that needs no key answers.
  Recognition ok = recognize_speech(fake.settings("openai", "nokey-ok", ""), ramp(1600));
  EXPECT_EQ(ok.kind, T);
  EXPECT_EQ(ok.text, "幾點");
}

TEST(RecognitionService, UntrustedCertificateFailsWithoutTheKey) {
  FakeService fake;
  ASSERT_GT(fake.port, 0);
  Settings s = fake.settings("google", "text", "k3y-Zq81-never-shown");
  s.ca_file = "";
  Recognition r = recognize_speech(s, ramp(1600));
  EXPECT_EQ(r.kind, F);
  EXPECT_EQ(r.text.find("k3y-Zq81"), std::string::npos) << r.text;
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
