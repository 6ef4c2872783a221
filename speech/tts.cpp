#include "speech/tts.h"

#include <espeak-ng/speak_lib.h>

#include "base/platform.h"
#include "base/stop_request.h"
#include "match/taiwan_reading.h"

namespace {

// espeak-ng keeps its engine, voice and callback in process-wide state of
// its own; this mirrors that state so the engine starts once and a voice is
// reloaded only when it changes. It belongs to the library, not to a run.
struct Engine {
  bool started = false;
  int rate = 0;       // Hz, as returned by espeak_Initialize
  std::string voice;  // the voice currently loaded, empty when none
};

Engine& engine() {
  static Engine e;
  return e;
}

const char* error_text(espeak_ERROR e) {
  switch (e) {
    case EE_OK:
      return "ok";
    case EE_BUFFER_FULL:
      return "buffer full";
    case EE_NOT_FOUND:
      return "not found";
    default:
      return "internal error";
  }
}

// Samples arrive in blocks while espeak_Synth runs in this thread
// (synchronous output); each goes straight to the caller's sink.
int gather(short* wav, int count, espeak_EVENT* events) {
  bool more = true;
  if (wav && count > 0 && events) {
    const auto* sink = static_cast<const SampleSink*>(events->user_data);
    more = (*sink)(wav, static_cast<std::size_t>(count));
  }
  // A stop request ends a long synthesis early: nobody will hear it.
  return !more || stop_requested() ? 1 : 0;
}

}  // namespace

Status tts_start() {
  Engine& e = engine();
  if (e.started) return Status::Ok();
  // DONT_EXIT: a missing data directory must come back as an error, not end
  // the process.
  // Where the program ships espeak-ng's data itself (Windows), it is looked
  // for there; elsewhere espeak-ng finds its installed data.
  const std::string data = bundled_data_folder();
  const int rate =
      espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, data.empty() ? nullptr : data.c_str(),
                        espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) return Status::Error("espeak-ng does not start (is espeak-ng-data installed?)");
  espeak_SetSynthCallback(gather);
  e.started = true;
  e.rate = rate;
  e.voice.clear();
  return Status::Ok();
}

std::string text_for_voice(const std::string& voice, const std::string& text) {
  // espeak-ng's pinyin voices ("cmn-latn-pinyin") read Latin text as pinyin;
  // other voices would spell the pinyin out as English.
  return voice.find("pinyin") != std::string::npos ? with_taiwan_readings(text) : text;
}

int tts_rate() { return engine().started ? engine().rate : 0; }

Status synthesize(const std::string& voice, const std::string& text, SpeechAudio& out) {
  out.samples.clear();
  out.rate = 0;
  Status s = synthesize_to(voice, text, [&out](const std::int16_t* p, std::size_t n) {
    out.samples.insert(out.samples.end(), p, p + n);
    return true;
  });
  if (!s) {
    out.samples.clear();
    return s;
  }
  out.rate = tts_rate();
  return s;
}

Status synthesize_to(const std::string& voice, const std::string& text, const SampleSink& sink) {
  if (Status s = tts_start(); !s) return s;
  Engine& e = engine();
  if (e.voice != voice) {
    e.voice.clear();  // a failed load leaves no voice we could trust
    if (espeak_ERROR r = espeak_SetVoiceByName(voice.c_str()); r != EE_OK)
      return Status::Error("espeak-ng voice \"" + voice + "\": " + error_text(r));
    e.voice = voice;
  }
  // Plain UTF-8 text: no SSML and no phoneme input, so the text can never
  // steer the engine.
  const std::string spoken = text_for_voice(voice, text);
  const espeak_ERROR r = espeak_Synth(spoken.c_str(), spoken.size() + 1, 0, POS_CHARACTER, 0,
                                      espeakCHARS_UTF8, nullptr, const_cast<SampleSink*>(&sink));
  if (r != EE_OK) return Status::Error(std::string("espeak-ng synthesis: ") + error_text(r));
  return Status::Ok();
}
