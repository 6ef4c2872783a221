// Choosing the recognition service at start-up, and where the local model
// file is looked for.
#include "speech/recognition_service.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "base/chinese_text.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/user_folder.h"
#include "core/settings.h"
#include "core/state.h"
#include "speech/microphone.h"
#include "speech/model_check.h"
#include "speech/model_download.h"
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
  // Whatever stands there counts: the check then says what it is (a folder,
  // a device), which is more use than "missing".
  for (const std::string& c : model_file_candidates(model_file))
    if (fs::status(file_path(c), ec).type() != fs::file_type::not_found) return c;
  return "";
}

std::string model_hint(const std::string& model_file) {
  if (const ModelSize* size = model_size_of_file(model_file))
    return std::string("run meru --get-model ") + size->name;
  const std::string folder = user_data_folder();
  return "put " + model_file + " into the working directory" +
         (folder.empty() ? std::string() : " or " + folder);
}

namespace {

// What the 聆聽 row names for the local service: the size, or the file's
// own name for a model of one's own.
std::string local_label(const Settings& s) {
  if (const ModelSize* size = model_size_of_file(s.recognition_model_file))
    return std::string("本機 ") + size->name;
  return "本機 " + file_path(s.recognition_model_file).filename().string();
}

// The one thing to do for a local model, in the user's words.
std::string model_todo(const Settings& s) {
  if (const ModelSize* size = model_size_of_file(s.recognition_model_file))
    return std::string("執行 meru --get-model ") + size->name;
  return "把 " + s.recognition_model_file + " 放進工作資料夾";
}

// "host" or "host:port" of a URL, for the row: never the path or query.
std::string host_of(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  return host;
}

std::string google_label(const Settings&) { return "Google"; }
std::string server_label(const Settings& s) { return host_of(s.recognition_url); }
std::string key_todo(const Settings&) { return "在 meru.toml 設定 recognition.api_key"; }

// An online service hears each recording once, through the settings of the
// moment.
std::function<ServiceChoice()> make_online(AppState& st, const ServiceChoice& choice) {
  st.recognize = [&st](const Pcm16& audio, const std::stop_token& stop) {
    return recognize_speech(st.settings, audio, stop);
  };
  st.prefer_text = nullptr;
  st.recognize_speculatively = false;
  st.voice_label = choice.ready;
  st.voice_missing = [todo = choice.todo] { return todo; };
  return [choice] { return choice; };
}

// The local model is checked from here on and loaded once start-up has
// asked for the choice; a model that cannot be used says what to do at
// each capture, so one installed meanwhile is picked up.
std::function<ServiceChoice()> make_local(AppState& st, const ServiceChoice& choice) {
  const Settings& s = st.settings;
  auto local = std::make_shared<LocalRecognizer>(
      s.recognition_model_file, LocalRecognizer::Options{recognition_threads(s), true});
  st.recognize = [local](const Pcm16& audio, const std::stop_token& stop) {
    return local->recognize(audio, stop);
  };
  st.prefer_text = [local](const std::string& heard, const std::vector<std::string>& texts) {
    return preferred_text(*local, heard, texts);
  };
  st.recognize_speculatively = true;
  st.voice_label = local_label(s);
  st.voice_missing = [local, settings = s]() -> std::string {
    const Status usable = local->usable();
    if (usable) return "";
    const std::string found = find_model_file(settings.recognition_model_file);
    return choose_recognition_service(settings, found, found.empty() ? "" : usable.message).todo;
  };
  return [local, settings = s, model = choice.model_path] {
    if (model.empty()) {
      local->start_loading();
      return choose_recognition_service(settings, model, "");
    }
    const Status checked = local->checked();
    local->start_loading();
    return choose_recognition_service(settings, model, checked ? "" : checked.message);
  };
}

// "auto" without a model file: an online service (or none) until a model is
// installed while MERU runs, then the local model from the next capture on,
// as "auto" would have chosen at start-up.
struct LocalWhenInstalled {
  std::mutex mutex;
  std::shared_ptr<LocalRecognizer> local;  // guarded by mutex; none until the file is there

  std::shared_ptr<LocalRecognizer> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return local;
  }
};

std::function<ServiceChoice()> make_local_when_installed(AppState& st,
                                                         const ServiceChoice& choice) {
  auto pending = std::make_shared<LocalWhenInstalled>();
  // The online service keeps the settings of start-up: the switch below
  // changes st.settings while a recognition may be under way.
  st.recognize = [pending, settings = st.settings](const Pcm16& audio,
                                                   const std::stop_token& stop) {
    if (const auto local = pending->get()) return local->recognize(audio, stop);
    return recognize_speech(settings, audio, stop);
  };
  st.prefer_text = nullptr;
  st.recognize_speculatively = false;
  st.voice_label = choice.ready;
  // Called before each capture and by the main loop's look at the voice
  // set-up: the model file's presence is a stat or two.
  st.voice_missing = [&st, pending, todo = choice.todo]() -> std::string {
    std::shared_ptr<LocalRecognizer> local = pending->get();
    const Settings& s = st.settings;
    if (!local) {
      const std::string found = find_model_file(s.recognition_model_file);
      if (found.empty()) return todo;
      local = std::make_shared<LocalRecognizer>(
          s.recognition_model_file, LocalRecognizer::Options{recognition_threads(s), true});
      local->start_loading();
      {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->local = local;
      }
      st.prefer_text = [local](const std::string& heard, const std::vector<std::string>& texts) {
        return preferred_text(*local, heard, texts);
      };
      st.voice_label = local_label(s);
      st.settings.recognition_service = RecognitionService::Local;
      log_line(recognition_installed_text(found));
    }
    const Status usable = local->usable();
    if (usable) return "";
    const std::string found = find_model_file(s.recognition_model_file);
    return choose_recognition_service(s, found, found.empty() ? "" : usable.message).todo;
  };
  return [choice] {
    ServiceChoice waiting = choice;
    waiting.until_model = true;
    return waiting;
  };
}

// What a recogniser needs before it can work.
enum class Needs { Nothing, Key, Model };

// One recogniser that start-up can choose (its word is recognition.service's,
// core/choices.h): what it needs, what the 聆聽 row names once it can work,
// the one thing to do when it cannot, and how it is put into the state.
struct Recogniser {
  RecognitionService id;
  Needs needs;
  bool by_auto;  // "auto" takes the first of these that can work
  std::string (*label)(const Settings& s);
  std::string (*todo)(const Settings& s);  // none for one that needs nothing
  std::function<ServiceChoice()> (*make)(AppState& st, const ServiceChoice& choice);
};

constexpr Recogniser kRecognisers[] = {
    {RecognitionService::Local, Needs::Model, true, local_label, model_todo, make_local},
    {RecognitionService::Google, Needs::Key, true, google_label, key_todo, make_online},
    {RecognitionService::Openai, Needs::Nothing, false, server_label, nullptr, make_online},
};

// The row of a service that has one: every service but "auto", which start-up settles.
const Recogniser& recogniser(RecognitionService id) {
  for (const Recogniser& r : kRecognisers)
    if (r.id == id) return r;
  return kRecognisers[1];  // "auto" that found nothing: google
}

bool can_work(const Recogniser& r, const Settings& s, const std::string& model_path) {
  switch (r.needs) {
    case Needs::Key:
      return !s.recognition_api_key.empty();
    case Needs::Model:
      return !model_path.empty();
    case Needs::Nothing:
      break;
  }
  return true;
}

ServiceChoice local_choice(const Recogniser& r, const Settings& s, const std::string& model_path,
                           const std::string& model_problem) {
  const std::string todo = r.todo(s);
  if (model_path.empty()) {
    return {r.id, "",
            recognition_missing_model_text(s.recognition_model_file, user_data_folder(), todo), "",
            todo};
  }
  if (!model_problem.empty()) {
    // The download replaces a damaged model in the data folder; one found
    // before it (the working directory) would still stand in its way.
    const std::string data = user_data_folder();
    const bool fetched_over = model_size_of_file(s.recognition_model_file) && !data.empty() &&
                              file_path(model_path).parent_path() == file_path(data);
    return {r.id,
            model_path,
            recognition_bad_model_text(chinese_problem(model_problem), fetched_over ? todo : ""),
            "",
            fetched_over ? todo : "換掉損壞的 " + model_path,
            model_problem};
  }
  return {r.id, model_path, recognition_local_text(model_path), r.label(s), ""};
}

// `r` as the setting names it, or as "auto" takes it (then only because it
// can work, and because the model file is not there).
ServiceChoice chosen(const Recogniser& r, const Settings& s, const std::string& model_path,
                     const std::string& model_problem, bool by_auto) {
  if (r.needs == Needs::Model) return local_choice(r, s, model_path, model_problem);
  const std::string name(choice_name(kRecognitionServices, r.id));
  if (by_auto)
    return {r.id, "", recognition_by_auto_text(name, s.recognition_model_file), r.label(s), ""};
  if (!can_work(r, s, model_path))
    return {r.id, "", recognition_service_text(name, s.recognition_url, false), "", r.todo(s)};
  return {r.id, "", recognition_service_text(name, s.recognition_url, true), r.label(s), ""};
}

}  // namespace

ServiceChoice choose_recognition_service(const Settings& s, const std::string& model_path,
                                         const std::string& model_problem) {
  if (s.recognition_service != RecognitionService::Auto)
    return chosen(recogniser(s.recognition_service), s, model_path, model_problem, false);
  for (const Recogniser& r : kRecognisers)
    if (r.by_auto && can_work(r, s, model_path))
      return chosen(r, s, model_path, model_problem, true);
  // None can: google, which waits only for its key, while the row asks for
  // the model, which needs no account.
  return {RecognitionService::Google, "",
          recognition_none_text(s.recognition_model_file, model_todo(s)), "", model_todo(s)};
}

std::string recognition_error_prefix(const Settings& settings) {
  return settings.recognition_service == RecognitionService::Local ? "本機辨識錯誤："
                                                                   : "Google 服務錯誤：";
}

std::function<ServiceChoice()> voice_init(AppState& st, MicNewsFn mic_news) {
  st.mic = sdl_microphone(st.settings.microphone, std::move(mic_news));
  const std::string model = find_model_file(st.settings.recognition_model_file);
  // Whether local recognition is chosen needs only the file's presence; what
  // the check finds (off this thread) only changes what the line says.
  const ServiceChoice choice = choose_recognition_service(st.settings, model, "");
  // "auto" is settled here, but for a model installed while MERU runs.
  const bool by_auto = st.settings.recognition_service == RecognitionService::Auto;
  st.settings.recognition_service = choice.service;
  if (by_auto && choice.service != RecognitionService::Local)
    return make_local_when_installed(st, choice);
  return recogniser(choice.service).make(st, choice);
}
