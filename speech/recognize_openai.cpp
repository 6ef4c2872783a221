// OpenAI-compatible /v1/audio/transcriptions (as local whisper servers serve it).
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "speech/recognize.h"

using nlohmann::json;

namespace {

// Whisper names the language without its region.
constexpr const char* kWhisperLanguage = "zh";

void add_field(std::string& body, const std::string& boundary, const std::string& name,
               const std::string& value) {
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
          value + "\r\n";
}

std::string openai_error(long status, const json& doc) {
  if (doc.is_object() && doc.contains("error")) {
    const json& e = doc["error"];
    if (e.is_string() && !e.get<std::string>().empty()) return e.get<std::string>();
    if (e.is_object() && e.contains("message") && e["message"].is_string() &&
        !e["message"].get<std::string>().empty())
      return e["message"].get<std::string>();
  }
  return "HTTP status " + std::to_string(status);
}

}  // namespace

Status openai_request(const Settings& settings, const Pcm16& audio, HttpRequest& req) {
  const std::string wav = wav_file(audio);
  // The boundary must not occur in the audio; a counter makes a new one
  // until it does not (bounded: a 1 MB file cannot hold 100 distinct ones).
  std::string boundary;
  for (int n = 0; n < 100; ++n) {
    boundary = "meru-speech-boundary-" + std::to_string(n) + "-7f3a9c";
    if (wav.find(boundary) == std::string::npos) break;
  }
  std::string body;
  body += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.wav\"\r\n"
          "Content-Type: audio/wav\r\n\r\n";
  body += wav;
  body += "\r\n";
  add_field(body, boundary, "model", settings.recognition_model);
  add_field(body, boundary, "language", kWhisperLanguage);
  add_field(body, boundary, "response_format", "json");
  body += "--" + boundary + "--\r\n";

  req = HttpRequest{};
  req.method = "POST";
  req.url = settings.recognition_url;
  req.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
  // Local whisper servers take no key; one is sent when it is set.
  if (!settings.recognition_api_key.empty())
    req.headers.push_back({"Authorization", "Bearer " + settings.recognition_api_key});
  req.body = std::move(body);
  req.max_body = 1u << 20;
  req.max_redirects = 0;  // the key header would follow a redirect to any host
  return Status::Ok();
}

Recognition parse_openai_answer(long status, const std::string& body) {
  try {
    json doc = json::parse(body, nullptr, false);
    if (status >= 400) return {Recognition::Failed, openai_error(status, doc)};
    if (doc.is_discarded() || !doc.is_object())
      return {Recognition::Failed, "the service's answer is not valid JSON"};
    if (!doc.contains("text") || !doc["text"].is_string())
      return {Recognition::Failed, "the service's answer has no text"};
    // Whisper puts a blank before the first word and may end with a line
    // feed, or writes a marker instead of words; heard_from takes the
    // blanks off and judges whether the text says anything.
    return {Recognition::Text, doc["text"].get<std::string>(), false};
  } catch (const std::exception& e) {
    return {Recognition::Failed, std::string("the service's answer cannot be read: ") + e.what()};
  }
}
