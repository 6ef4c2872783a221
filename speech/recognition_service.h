#pragma once
// Which service recognises speech: the local model when its file is there
// (and for "auto"), else an online service; settled once at start-up.
#include <functional>
#include <string>
#include <vector>

#include "core/choices.h"
#include "speech/microphone.h"

struct AppState;
struct Settings;

// Where recognition.model_file is looked for, in order: a path with a
// directory in it as given; a bare name in the working directory, then
// beside meru.exe (Windows), then in the per-user data folder
// ($XDG_DATA_HOME/meru, else ~/.local/share/meru; %APPDATA%\MERU on Windows).
std::vector<std::string> model_file_candidates(const std::string& model_file);
// The first candidate that exists (of any type: a link is followed), or ""
// when none does.
std::string find_model_file(const std::string& model_file);
// The per-user data folder, where meru --get-model installs models.
std::string user_data_folder();
// What gets the model file of that name: "run meru --get-model base" for a
// published size, else where to put the file.
std::string model_hint(const std::string& model_file);

// Which service recognises speech, and the one start-up line that says so.
struct ServiceChoice {
  RecognitionService service = RecognitionService::Auto;  // never Auto once chosen
  std::string model_path;  // local: the model file found, or "" when there is none
  std::string line;        // the start-up line
  // A service that can work: what the 聆聽 row names ("本機 base", "Google",
  // the server's host). Empty when none can.
  std::string ready;
  // When none can: the one thing the user must do, short, in Chinese (the
  // row and the spoken answer of a capture say it).
  std::string todo;
  std::string problem = {};  // what the model's check found wrong ("" when nothing)
  // "auto" found no model: the local one is taken once it is installed
  bool until_model = false;
};
// `model_path` is find_model_file(settings.recognition_model_file);
// `model_problem` what check_whisper_model said about it ("" when fine).
ServiceChoice choose_recognition_service(const Settings& settings, const std::string& model_path,
                                         const std::string& model_problem);

// How a failed recognition is told: "本機辨識錯誤：" for the local
// recogniser, "Google 服務錯誤：" for the online services.
std::string recognition_error_prefix(const Settings& settings);

// Puts the microphone (audio.microphone, telling `mic_news` of its device's
// changes) and the configured recognition service into
// st.mic and st.recognize ("auto" becomes local or google here), and fills
// st.voice_label and st.voice_missing; an online service reads st.settings
// at each request. A local model is checked in the background from here on.
// Returns the call that waits for that check (a moment), lets the model's
// load begin and gives the choice as start-up tells it: call it once the
// window is up, so that the load (the whole file read) does not compete with
// start-up.
std::function<ServiceChoice()> voice_init(AppState& st, MicNewsFn mic_news = nullptr);
