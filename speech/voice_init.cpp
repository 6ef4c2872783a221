/*
 * Sets the microphone and the recogniser in the state: the model file is looked up and checked,
 * the result decides between the local recogniser and recognize_speech(), and the line that came
 * with the choice is returned.
 */
#include "core/state.h"
#include "speech/capture.h"
#include "speech/microphone.h"
#include "speech/recognize.h"
#include "speech/recognize_local.h"

std::string voice_init(AppState& st) {
  st.mic = sdl_microphone();
  Settings& s = st.settings;
  const std::string model = find_model_file(s.recognition_model_file);
  std::string problem;
  if (!model.empty())
    if (Status ok = check_whisper_model(model); !ok) problem = ok.message;
  const ServiceChoice choice = choose_recognition_service(s, model, problem);
  // "auto" is settled here, once: the service stays the same while MERU runs.
  s.recognition_service = choice.service;
  if (choice.service == "local") {
    auto local = std::make_shared<LocalRecognizer>(
        s.recognition_model_file, LocalRecognizer::Options{recognition_threads(s), true});
    st.recognize = [local](const Pcm16& audio) { return local->recognize(audio); };
  } else {
    // Holds st by reference and reads its settings at each call, so st must outlive this function;
    // the local branch shares ownership of its recogniser instead.
    st.recognize = [&st](const Pcm16& audio) { return recognize_speech(st.settings, audio); };
  }
  return choice.line;
}
