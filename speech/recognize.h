#pragma once
// Online speech recognition in Chinese (Taiwan). The service is chosen by
// `recognition.service`:
//   "google"  Cloud Speech-to-Text v1 speech:recognize, JSON with base64
//             LINEAR16 audio, key in X-Goog-Api-Key;
//   "openai"  an OpenAI-compatible /v1/audio/transcriptions (local whisper
//             servers speak it), multipart with a WAV file, key (when set)
//             as Authorization: Bearer.
//   "auto" and "local" are settled at start-up (speech/recognition_service.h);
//             "auto" reaches this module only as google.
// The API key is a secret: it is only ever placed in the request header,
// and every error text is scrubbed of it before it leaves this module.
#include <stop_token>
#include <string>

#include "core/speech_seams.h"
#include "net/http.h"

struct Settings;

inline constexpr const char* kRecognitionLanguage = "zh-TW";

// Recognises 16 kHz mono audio with the configured service; `stop` ends the
// request within a tenth of a second (Failed). Never throws.
Recognition recognize_speech(const Settings& settings, const Pcm16& audio,
                             const std::stop_token& stop = {});

// The request for each service (url, headers, body), for the given audio.
// Fails when the service needs a key and none is set.
Status google_request(const Settings& settings, const Pcm16& audio, HttpRequest& req);
Status openai_request(const Settings& settings, const Pcm16& audio, HttpRequest& req);

// What an answer of each service means. Pure: any status and any body give
// one of the three outcomes, never an exception.
Recognition parse_google_answer(long status, const std::string& body);
Recognition parse_openai_answer(long status, const std::string& body);

// Building blocks of the request bodies.
std::string pcm16_le_bytes(const Pcm16& audio);  // little-endian samples
std::string wav_file(const Pcm16& audio);        // RIFF/WAVE, 16 kHz mono 16-bit
std::string base64_encode(const std::string& bytes);

// `text` with every occurrence of `secret` replaced by "***".
std::string scrub_secret(std::string text, const std::string& secret);
