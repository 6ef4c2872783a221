// Recognition services: what each answer means, what each request carries,
// and both services end to end against the tests' HTTPS peer on loopback.
#include "speech/recognize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "speech/heard.h"
#include "support/https_peer.h"

namespace {

using nlohmann::json;

// One row of an answer table: status and body go into a parser, kind and text are what must come
// out. For a failure the text is the whole error message, not a part of it.
struct Answer {
  long status;
  std::string body;
  Recognition::Kind kind;
  std::string text;
};

// Runs each row through the given parser, which is passed as a plain function so that both
// services share the loop. The service name only labels failures, and EXPECT rather than ASSERT
// lets the rows after a wrong one still run.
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
// Compared word for word by the tables below, so rewording the message in a parser means changing
// it here. The Google table also wants it for valid JSON that is no object, such as [1,2], and for
// a transcript that is not UTF-8.
const std::string kBad = "the service's answer is not valid JSON";
// For a result list that is there but holds an entry of the wrong type, such as a number for a
// transcript. A "results" that is no list at all has its own message.
const std::string kBroken = "the service's answer has a broken result";

// The first alternative of each result is taken and the pieces are joined with nothing between
// them: "打開" and " word" give "打開 word", and the second alternative "X" is dropped. A missing or
// empty result list counts as nothing understood, not as a failure. An error status gives the
// service's own error message if the body has one, else "HTTP status N", as for the 403 without a
// message.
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

// The rows expect only Text or Failed: an empty or blank text stays Text and comes back untouched,
// where the Google parser calls an empty transcript Unintelligible. The error may be an object
// with a message or a bare string; a missing or null "text" is a failure.
TEST(OpenAiAnswer, MapsOntoTheThreeOutcomes) {
  expect_answers(
      "openai", parse_openai_answer,
      {
          {200, R"({"text":"幾點"})", T, "幾點"},
          {200, R"({"text":" 幾點\n"})", T, " 幾點\n"},  // heard_from trims
          {200, R"({"text":"word 去哪裡了"})", T, "word 去哪裡了"},
          // Whether a text says anything is heard_from's to judge.
          {200, R"({"text":""})", T, ""},
          {200, R"({"text":"  \n"})", T, "  \n"},
          {200, R"({"text":"[BLANK_AUDIO]"})", T, "[BLANK_AUDIO]"},
          {200, R"({"text":" [BLANK_AUDIO]\n"})", T, " [BLANK_AUDIO]\n"},
          {400, R"({"error":{"message":"Invalid file format.","type":"invalid_request_error"}})", F,
           "Invalid file format."},
          {500, R"({"error":"model not loaded"})", F, "model not loaded"},
          {502, "Bad Gateway", F, "HTTP status 502"},
          {200, "{\"text\": ", F, kBad},
          {200, R"({"transcript":"幾點"})", F, "the service's answer has no text"},
          {200, R"({"text":null})", F, "the service's answer has no text"},
      });
}

// A predictable recording whose samples all differ from their neighbours, so lost or swapped bytes
// show up. The value starts at -20000, rises by 37 and wraps in the 16-bit cast: sample 1426 is
// 32762, sample 1427 is -32737.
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
  // Comparing the whole vector fixes the order and number of the headers too, so one more header
  // in google_request fails here.
  EXPECT_EQ(req.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Content-Type", "application/json; charset=utf-8"},
                             {"X-Goog-Api-Key", "secret-key-1"}}));
  // The key may travel in its header only, never in the JSON body.
  EXPECT_EQ(req.body.find("secret-key-1"), std::string::npos);
}

TEST(RecognitionRequest, GoogleWithoutAKeyNamesTheSetting) {
  HttpRequest req;
  // Default settings carry no key, so google_request has to refuse by itself. They also leave the
  // service on auto, and recognize_speech must still end in a failure that names the same setting.
  Status st = google_request(Settings{}, ramp(3), req);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message.find("recognition.api_key"), std::string::npos);
  Recognition r = recognize_speech(Settings{}, ramp(3));
  EXPECT_EQ(r.kind, F);
  EXPECT_NE(r.text.find("recognition.api_key"), std::string::npos);
}

// The inputs of zero to four bytes cover each padding case: one byte left over gives "==", two
// give "=", none gives no padding. The bytes ff fe fd check that values above 127 are not
// sign-extended and that the alphabet uses "/".
TEST(RecognitionRequest, Base64AndWavAreExact) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64_encode("\xff\xfe\xfd"), "//79");
  const std::string wav = wav_file(ramp(5));
  // A 44-byte header, then five samples of two bytes each.
  ASSERT_EQ(wav.size(), 44u + 10u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  // The explicit length of 4 is needed: built from the literal alone, the string would end at the
  // first zero byte and hold only 80 3e.
  EXPECT_EQ(std::string(wav.data() + 24, 4), std::string("\x80\x3e\x00\x00", 4));  // 16000 Hz
  EXPECT_EQ(wav.substr(44), pcm16_le_bytes(ramp(5)));
}

TEST(RecognitionRequest, KeyIsScrubbedFromTexts) {
  EXPECT_EQ(scrub_secret("bad key abc and abc", "abc"), "bad key *** and ***");
  // Matches do not overlap and the replacement is not searched again: "aaaa" holds "aa" twice, so
  // two times "***" comes out. With no secret the text must stay as it is, since an empty pattern
  // would match everywhere.
  EXPECT_EQ(scrub_secret("aaaa", "aa"), "******");
  EXPECT_EQ(scrub_secret("nothing", ""), "nothing");
}

// --- against the recognition service played by the HTTPS peer ----------

// The peer answers each service at /SERVICE/OUTCOME/<endpoint> from the
// outcome table the end-to-end tests share (tests/support/
// recognition_answers.json). What the service would judge in a request
// (language, key, audio format and length) is read back from the peer's
// request log.
nlohmann::json recognition_answers() {
  // json::parse throws if the file is missing or malformed, so a test without its table stops here
  // instead of running against a peer with no answers.
  std::ifstream f(std::string(MERU_SOURCE_DIR) + "/tests/support/recognition_answers.json");
  return json::parse(f);
}

// A peer with its own request log, and settings that lead to it. The object must live as long as
// requests are made or the log is read.
struct FakeService {
  HttpsPeer peer{recognition_answers()};

  Settings settings(const std::string& service, const std::string& outcome,
                    const std::string& key) const {
    Settings s;
    s.recognition_service = choice_of(kRecognitionServices, service).value();
    s.recognition_api_key = key;
    s.ca_file = peer.ca_file();
    // Short, so that the "stall" outcome ends soon; the bound of 5.5 s in the table test is chosen
    // against this value.
    s.timeout_s = 2;
    const std::string tail =
        service == "google" ? "/v1/speech:recognize" : "/v1/audio/transcriptions";
    // The path selects the peer's answer: service "google" with outcome "text" gives
    // /google/text/v1/speech:recognize.
    s.recognition_url = peer.url("localhost", "/" + service + "/" + outcome + tail);
    return s;
  }
};

// What a recognition service saw in one request.
struct Seen {
  std::string key;  // the key header's value, without "Bearer "
  // Tells a header that was not sent from one sent with an empty value; the tests without a key
  // need the header to be absent.
  bool key_header = false;
  std::string language, encoding, model, response_format;
  long rate = 0, channels = 0, bits = 0, samples = 0;
  std::string broken;  // why a real service would reject it, or ""
};

// {name: value} of a multipart/form-data body.
std::map<std::string, std::string> multipart_fields(const std::string& content_type,
                                                    const std::string& body) {
  std::map<std::string, std::string> fields;
  const auto at = content_type.find("boundary=");
  if (at == std::string::npos) return fields;
  // Skips the 9 characters of "boundary=". An unquoted boundary is taken to the end of the header,
  // so it has to be the last parameter; a quoted one ends at its closing quote.
  std::string boundary = content_type.substr(at + 9);
  if (!boundary.empty() && boundary.front() == '"')
    boundary = boundary.substr(1, boundary.find('"', 1) - 1);
  const std::string delimiter = "--" + boundary;
  // Each part lies between two delimiters. The closing "--boundary--" also matches, which ends the
  // last part; from there no further delimiter is found and the loop stops.
  for (std::size_t pos = body.find(delimiter); pos != std::string::npos;) {
    const std::size_t start = pos + delimiter.size();
    const std::size_t next = body.find(delimiter, start);
    if (next == std::string::npos) break;
    std::string part = body.substr(start, next - start);
    const std::size_t head_end = part.find("\r\n\r\n");
    // The first match counts: "filename=" contains the same letters, so the field's name has to
    // stand before the file name. A match beyond the blank line is content, not a header, and is
    // refused below.
    const std::size_t name_at = part.find("name=\"");
    if (head_end != std::string::npos && name_at != std::string::npos && name_at < head_end) {
      const std::string name = part.substr(name_at + 6, part.find('"', name_at + 6) - name_at - 6);
      std::string value = part.substr(head_end + 4);
      // The line break before a delimiter belongs to the delimiter, not to the value. Just one is
      // removed, so a value that itself ends in a line break keeps its own.
      if (value.size() >= 2 && value.compare(value.size() - 2, 2, "\r\n") == 0)
        value.resize(value.size() - 2);
      fields[name] = value;
    }
    pos = next;
  }
  return fields;
}

// Reads a little-endian number from its highest byte down: 80 3e 00 00 becomes 0x3e80, 16000. The
// cast keeps bytes above 127 from being sign-extended over the others. The caller makes sure that
// the bytes lie within the string.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Fills rate, channels, bits and samples from a RIFF/WAVE PCM file.
bool read_wav(const std::string& wav, Seen& seen) {
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
    return false;
  bool have_fmt = false;
  // Walks the chunks after the 12-byte RIFF header instead of trusting fixed offsets, so extra
  // chunks before the samples do no harm. Each has a 4-byte name, a 4-byte size and its content;
  // one that claims more than the file holds makes the file invalid.
  for (std::size_t pos = 12; pos + 8 <= wav.size();) {
    const std::string id = wav.substr(pos, 4);
    const std::size_t size = le(wav, pos + 4, 4);
    if (pos + 8 + size > wav.size()) return false;
    if (id == "fmt " && size >= 16) {
      if (le(wav, pos + 8, 2) != 1) return false;  // PCM only
      seen.channels = le(wav, pos + 10, 2);
      seen.rate = le(wav, pos + 12, 4);
      seen.bits = le(wav, pos + 22, 2);
      // The sample count needs both numbers, so a data chunk that comes before a usable format
      // chunk is passed over.
      have_fmt = seen.channels > 0 && seen.bits > 0;
    } else if (id == "data" && have_fmt) {
      // The size is in bytes: 32000 bytes of 16-bit mono are 32000 / (1 * 16 / 8) = 16000 samples,
      // counted for all channels together.
      seen.samples = static_cast<long>(size / (seen.channels * seen.bits / 8));
      return true;
    }
    // RIFF pads a chunk of odd size with one byte that its size leaves out: a size of 5 moves on
    // by 14, not 13.
    pos += 8 + size + (size & 1);
  }
  return false;
}

// Brings both request formats into one Seen, so that the table test can check them alike. A body
// that cannot be read sets broken instead of throwing or failing the test here.
Seen describe(const std::string& service, const PeerRequest& r) {
  Seen seen;
  if (service == "google") {
    seen.key = r.header("X-Goog-Api-Key", &seen.key_header);
    // With false as the last argument, bad JSON gives a discarded value instead of an exception.
    const json doc = json::parse(r.body, nullptr, false);
    if (doc.is_discarded() || !doc.contains("config") || !doc.contains("audio")) {
      seen.broken = "not the request JSON";
      return seen;
    }
    const json& cfg = doc["config"];
    seen.language = cfg.value("languageCode", "");
    seen.encoding = cfg.value("encoding", "");
    seen.rate = cfg.value("sampleRateHertz", 0L);
    // Set here, not read from the request: LINEAR16 means 16 bits, and the count below assumes one
    // channel. For Google, the test's checks of these two fields therefore hold by construction,
    // and a wrong length shows in samples.
    seen.channels = 1;
    seen.bits = 16;
    seen.samples = static_cast<long>(base64_decode(doc["audio"].value("content", "")).size() / 2);
  } else {
    seen.key = r.header("Authorization", &seen.key_header);
    if (seen.key.rfind("Bearer ", 0) == 0) seen.key = seen.key.substr(7);
    auto fields = multipart_fields(r.header("Content-Type"), r.body);
    // Looking up a field that was not sent gives an empty string, so a missing language or model
    // fails its comparison, and a missing file makes read_wav return false.
    seen.language = fields["language"];
    seen.model = fields["model"];
    seen.response_format = fields["response_format"];
    seen.encoding = "WAV";
    if (!read_wav(fields["file"], seen)) seen.broken = "no WAV file";
  }
  return seen;
}

struct Outcome {
  std::string outcome;
  const char* key;
  Recognition::Kind kind;
  std::string text;  // exact, or a part of it for failures ("~...")
};

TEST(RecognitionService, BothServicesOverHttpsAnswerFromTheTable) {
  FakeService fake;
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
    for (const Outcome& o : table) {
      const std::string name = service + "/" + o.outcome;
      // Clears the log before each request, so that the count of one below also shows that a
      // failed or stalled request is not sent again.
      fake.peer.clear_requests();
      const auto t0 = std::chrono::steady_clock::now();
      Recognition r = recognize_speech(fake.settings(service, o.outcome, key), audio);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      // The answer as it is heard: a transcript whatever blanks the service
      // put around it, a marker instead of words as nothing said.
      const Heard h = heard_from(r, key);
      // The judgement is made on the heard result, not on r.kind: for a blank or marker text the
      // OpenAI parser still says Text, and only heard_from turns it into Unintelligible.
      const Heard::Kind want = o.kind == T   ? Heard::Kind::Text
                               : o.kind == U ? Heard::Kind::Unintelligible
                                             : Heard::Kind::ServiceFailed;
      EXPECT_EQ(h.kind, want) << name << ": " << r.text;
      // A transcript is compared after heard_from has trimmed it, a failure by the message of the
      // recognition itself.
      const std::string text = r.kind == T ? h.text : r.text;
      // Here "~" asks only for some message: how a dropped connection or a time-out is worded is
      // left open.
      if (o.text.rfind("~", 0) == 0)
        EXPECT_FALSE(text.empty()) << name;
      else
        EXPECT_EQ(text, o.text) << name;
      EXPECT_EQ(r.text.find(key), std::string::npos) << name;
      if (o.outcome == "stall") {
        // The limit leaves 3.5 s above the time-out for a slow machine.
        EXPECT_LT(took, 5.5) << name << ": the 2 s time-out did not stop the request";
      }
      auto requests = fake.peer.requests();
      ASSERT_EQ(requests.size(), 1u) << name;
      EXPECT_EQ(requests[0].method, "POST") << name;
      const Seen seen = describe(service, requests[0]);
      EXPECT_EQ(seen.broken, "") << name;
      EXPECT_EQ(seen.key, key) << name;
      EXPECT_EQ(seen.language, service == "google" ? "zh-TW" : "zh") << name;
      EXPECT_EQ(seen.rate, 16000) << name;
      EXPECT_EQ(seen.channels, 1) << name;
      EXPECT_EQ(seen.bits, 16) << name;
      EXPECT_EQ(seen.samples, 16000) << name;
      EXPECT_EQ(seen.encoding, service == "google" ? "LINEAR16" : "WAV") << name;
      if (service == "openai") {
        EXPECT_EQ(seen.model, "whisper-1") << name;
        EXPECT_EQ(seen.response_format, "json") << name;
      }
    }
  }
}

TEST(RecognitionService, MissingKeyNamesTheSettingForBothServices) {
  FakeService fake;
  // Google: refused before anything is sent.
  Recognition g = recognize_speech(fake.settings("google", "text", ""), ramp(1600));
  // The log is not cleared in this test, so the counts add up: none after the refused Google call,
  // then one, then two.
  EXPECT_EQ(g.kind, F);
  EXPECT_NE(g.text.find("recognition.api_key"), std::string::npos) << g.text;
  EXPECT_TRUE(fake.peer.requests().empty());
  // OpenAI-compatible: sent without a key (local servers need none); a
  // service that refuses it gets its refusal explained by the setting.
  Recognition o = recognize_speech(fake.settings("openai", "needkey", ""), ramp(1600));
  EXPECT_EQ(o.kind, F);
  EXPECT_NE(o.text.find("recognition.api_key"), std::string::npos) << o.text;
  // Both parts must be there: the hint about the setting is added to the service's own words and
  // does not replace them.
  EXPECT_NE(o.text.find("You didn't provide an API key."), std::string::npos) << o.text;
  ASSERT_EQ(fake.peer.requests().size(), 1u);
  EXPECT_FALSE(describe("openai", fake.peer.requests()[0]).key_header);
  // ... and a server that needs no key answers.
  Recognition ok = recognize_speech(fake.settings("openai", "text", ""), ramp(1600));
  EXPECT_EQ(ok.kind, T);
  EXPECT_EQ(heard_from(ok, "").text, "幾點");
  ASSERT_EQ(fake.peer.requests().size(), 2u);
  EXPECT_FALSE(describe("openai", fake.peer.requests()[1]).key_header);
}

TEST(RecognitionService, UntrustedCertificateFailsWithoutTheKey) {
  FakeService fake;
  Settings s = fake.settings("google", "text", "k3y-Zq81-never-shown");
  // The only change from settings that work in the table test, so the failure comes from the
  // certificate check.
  s.ca_file = "";
  Recognition r = recognize_speech(s, ramp(1600));
  EXPECT_EQ(r.kind, F);
  EXPECT_EQ(r.text.find("k3y-Zq81"), std::string::npos) << r.text;
  // An empty log shows that the request, and the key header with it, never reached the peer.
  EXPECT_TRUE(fake.peer.requests().empty());
}

}  // namespace
