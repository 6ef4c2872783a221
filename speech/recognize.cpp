#include "speech/recognize.h"

#include "core/settings.h"

namespace {

// Shifting instead of copying memory gives the same bytes on any host: 0x1234 in 2 bytes goes out
// as 34 12. `bytes` may be at most 4, the width of `v`.
void put_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

Recognition failed(std::string e) { return {Recognition::Failed, std::move(e)}; }

}  // namespace

std::string pcm16_le_bytes(const Pcm16& audio) {
  std::string out;
  out.reserve(audio.size() * 2);
  // A negative sample keeps its two's complement bits: -2 becomes 0xFFFE and is written as FE FF.
  for (std::int16_t s : audio) put_le(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

std::string wav_file(const Pcm16& audio) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(audio.size() * 2);
  std::string out = "RIFF";
  put_le(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);            // fmt chunk size
  put_le(out, 1, 2);             // PCM
  put_le(out, 1, 2);             // mono
  put_le(out, kPcmRate, 4);      // sample rate
  put_le(out, kPcmRate * 2, 4);  // byte rate
  put_le(out, 2, 2);             // block align
  put_le(out, 16, 2);            // bits per sample
  out += "data";
  put_le(out, data_bytes, 4);
  out += pcm16_le_bytes(audio);
  return out;
}

std::string base64_encode(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast to an unsigned byte matters where char is signed: a byte from 0x80 up would
    // otherwise spread ones over the higher bits.
    const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                            std::uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over, and '=' fills the group up to four characters: "M" gives
  // "TQ==", "Ma" gives "TWE=".
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string scrub_secret(std::string text, const std::string& secret) {
  // An empty secret is found at every position, so the loop would keep inserting stars without
  // end.
  if (secret.empty()) return text;
  // The search resumes behind the three stars, so a secret that itself occurs in "***" cannot
  // match its own replacement forever.
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

Recognition recognize_speech(const Settings& settings, const Pcm16& audio,
                             const std::stop_token& stop) {
  // "auto" is settled at start-up (one that gets here had no model file),
  // and the local recogniser is another module: every service but openai
  // is google here.
  const bool google = settings.recognition_service != RecognitionService::Openai;

  HttpRequest req;
  Status s = google ? google_request(settings, audio, req) : openai_request(settings, audio, req);
  if (!s) return failed(scrub_secret(s.message, settings.recognition_api_key));
  req.stop = stop;
  HttpResponse resp;
  if (s = http_request(network_settings(settings), req, resp); !s)
    return failed(scrub_secret(s.message, settings.recognition_api_key));

  Recognition r = google ? parse_google_answer(resp.status, resp.body)
                         : parse_openai_answer(resp.status, resp.body);
  if (r.kind == Recognition::Failed) {
    // A service that wants a key and got none says so in its own words;
    // the user needs to know which setting to fill in.
    if (settings.recognition_api_key.empty() && (resp.status == 401 || resp.status == 403))
      r.text = "recognition.api_key is not set (" + r.text + ")";
    r.text = scrub_secret(r.text, settings.recognition_api_key);
  }
  return r;
}
