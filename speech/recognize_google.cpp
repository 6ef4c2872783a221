// Cloud Speech-to-Text v1 speech:recognize.
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "speech/recognize.h"

using nlohmann::json;

// Builds the JSON POST that carries a recording to the service and turns the answer into text,
// nothing intelligible, or a failure with its reason. recognize_speech calls google_request, sends
// the request it filled, then hands status and body to parse_google_answer, which leaves the
// wording of HTTP errors to google_error. Nothing is kept between the two steps. Error text from
// the body is passed on as received; recognize_speech scrubs the key from it.
Status google_request(const Settings& settings, const Pcm16& audio, HttpRequest& req) {
  if (settings.recognition_api_key.empty())
    return Status::Error("recognition.api_key is not set (the google service needs a key)");
  json body = {
      {"config",
       {{"encoding", "LINEAR16"},
        {"sampleRateHertz", kPcmRate},
        {"languageCode", kRecognitionLanguage}}},
      {"audio", {{"content", base64_encode(pcm16_le_bytes(audio))}}},
  };
  // Clears whatever the caller had set, which is why recognize_speech fills in req.stop only after
  // this returns.
  req = HttpRequest{};
  req.method = "POST";
  req.url = settings.recognition_url;
  req.headers = {{"Content-Type", "application/json; charset=utf-8"},
                 {"X-Goog-Api-Key", settings.recognition_api_key}};
  req.body = body.dump();
  req.max_body = 1u << 20;
  req.max_redirects = 0;  // the key header would follow a redirect to any host
  return Status::Ok();
}

// The error text of a failed answer: the service's error.message when the
// body carries one, else the status.
static std::string google_error(long status, const json& doc) {
  // A body that was not JSON arrives as a discarded value, which is no object, so the status is
  // reported.
  if (doc.is_object() && doc.contains("error")) {
    const json& e = doc["error"];
    if (e.is_object() && e.contains("message") && e["message"].is_string() &&
        !e["message"].get<std::string>().empty())
      return e["message"].get<std::string>();
  }
  return "HTTP status " + std::to_string(status);
}

Recognition parse_google_answer(long status, const std::string& body) {
  try {
    // With exceptions off, bad JSON gives a discarded value, so the status is judged first: a 502
    // with an HTML page becomes "HTTP status 502".
    json doc = json::parse(body, nullptr, false);
    if (status >= 400) return {Recognition::Failed, google_error(status, doc)};
    if (doc.is_discarded() || !doc.is_object())
      return {Recognition::Failed, "the service's answer is not valid JSON"};
    if (!doc.contains("results")) return {Recognition::Unintelligible, ""};
    const json& results = doc["results"];
    if (!results.is_array())
      return {Recognition::Failed, "the service's answer has no result list"};
    std::string text;
    for (const json& r : results) {
      if (!r.is_object()) return {Recognition::Failed, "the service's answer has a broken result"};
      if (!r.contains("alternatives")) continue;  // a result the service could not transcribe
      const json& alts = r["alternatives"];
      if (!alts.is_array())
        return {Recognition::Failed, "the service's answer has a broken result"};
      if (alts.empty()) continue;
      const json& first = alts[0];
      if (!first.is_object())
        return {Recognition::Failed, "the service's answer has a broken result"};
      if (!first.contains("transcript")) continue;
      if (!first["transcript"].is_string())
        return {Recognition::Failed, "the service's answer has a broken result"};
      // Only the first alternative of each result counts, and the pieces are joined without a
      // space: "你好" and "世界" give "你好世界".
      text += first["transcript"].get<std::string>();
    }
    // Results with nothing in them are the service's way of hearing no words.
    if (text.empty()) return {Recognition::Unintelligible, ""};
    return {Recognition::Text, text};
  } catch (const std::exception& e) {
    return {Recognition::Failed, std::string("the service's answer cannot be read: ") + e.what()};
  }
}
