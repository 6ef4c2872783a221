// Choosing the recognition service at start-up, and where the local model
// file is looked for.
#include "speech/recognition_service.h"

#include <filesystem>

#include "base/platform.h"
#include "base/user_folder.h"
#include "core/settings.h"
#include "core/state.h"
#include "speech/microphone.h"
#include "speech/model_check.h"
#include "speech/recognize.h"
#include "speech/recognize_local.h"

namespace fs = std::filesystem;

std::string user_data_folder() {
  const std::optional<fs::path> folder = user_home_folder();
  return folder ? folder->string() : std::string();
}

std::vector<std::string> model_file_candidates(const std::string& model_file) {
  const fs::path p = fs::u8path(model_file);
  if (model_file.empty()) return {};
  if (p.has_parent_path()) return {model_file};
  std::vector<std::string> out = {model_file};
  // The folder of the program's own data: beside meru.exe on Windows.
  if (const std::string shipped = bundled_data_folder(); !shipped.empty())
    out.push_back((fs::path(shipped) / p).string());
  if (const std::string data = user_data_folder(); !data.empty())
    out.push_back((fs::path(data) / p).string());
  return out;
}

std::string find_model_file(const std::string& model_file) {
  std::error_code ec;
  for (const std::string& c : model_file_candidates(model_file))
    if (fs::is_regular_file(c, ec)) return c;
  return "";
}

ServiceChoice choose_recognition_service(const Settings& s, const std::string& model_path,
                                         const std::string& model_problem) {
  const std::string get = "run tools/get-model.sh base";
  const std::string where = user_data_folder().empty() ? "" : " or " + user_data_folder();
  auto local = [&]() -> ServiceChoice {
    if (model_path.empty())
      return {"local", "",
              "Speech recognition: local, but the model file " + s.recognition_model_file +
                  " is missing (looked in the working directory" + where + "; " + get + ")"};
    if (!model_problem.empty())
      return {"local", model_path, "Speech recognition: local, but " + model_problem};
    return {"local", model_path,
            "Speech recognition: local with " + model_path + " (loading in the background)"};
  };
  const std::string& service = s.recognition_service;
  if (service == "local") return local();
  if (service == "auto") {
    if (!model_path.empty()) return local();
    if (s.recognition_api_key.empty())
      return {"google", "",
              "Speech recognition: none can work: no model file " + s.recognition_model_file +
                  " for local recognition (" + get + ") and no recognition.api_key for google"};
    return {"google", "",
            "Speech recognition: google (no model file " + s.recognition_model_file + ")"};
  }
  if (service == "google" || service == "openai") {
    std::string line = "Speech recognition: " + service + " at " + s.recognition_url;
    if (service == "google" && s.recognition_api_key.empty())
      line += " (recognition.api_key is not set)";
    return {service, "", line};
  }
  return {service, "",
          "Speech recognition: recognition.service \"" + service +
              "\" is unknown (auto, local, google or openai)"};
}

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
    st.recognize = [&st](const Pcm16& audio) { return recognize_speech(st.settings, audio); };
  }
  return choice.line;
}
