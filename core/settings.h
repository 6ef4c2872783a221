#pragma once
// Built-in values of the system, each overridable in the optional "meru.toml"
// of the working directory. A missing file means every default; a file that
// does not parse gives one console line with its line and column and the
// defaults; an unknown key gives one warning line and is otherwise ignored
// (past ten such lines they are counted in one more); a number outside its
// key's range gives one line naming the key and the range, a word that is
// none of its key's choices (core/choices.h) one naming the choices, and the
// built-in value is kept. A file that is not a regular file (a directory, a
// FIFO, a link to a device), is unreadable or larger than 1 MiB gives one
// line and all defaults; so does one that another user could have written
// (its desktop commands would run as this user: see FileRules::owned).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "core/choices.h"

// Every web page a command opens. Full URLs; one settings key each
// ([targets] radio = "…").
struct WebTargets {
  // web player of the radio station 中廣流行網
  std::string radio = "https://www.radio-taiwan.com/zhong-guang-liu-xing-wang-i-like-radio2";
  std::string ai_chat = "https://chatgpt.com/";              // start page of an AI chat site
  std::string invoice = "https://invoice.etax.nat.gov.tw/";  // government e-invoice lottery site
  std::string system_info = "http://meru.example.org/";      // the product's page (plain HTTP)
  // video shorts, shorts form: filming with PS2, pinball
  std::string filming_short = "https://www.youtube.com/shorts/8n0SkIGARuo";
  std::string pinball_short = "https://www.youtube.com/shorts/QWy7nz7Z1Zc";
  // videos, watch-page form; the last is the one the Q key looks up
  std::string video_3d = "https://www.youtube.com/watch?v=aqz-KE-bpKQ";
  std::string dream_song = "https://www.youtube.com/watch?v=6xhoz6ZtYcM";
  std::string condor_song = "https://www.youtube.com/watch?v=oVXWP0RARmg";
  std::string rock_video = "https://www.youtube.com/watch?v=fJ9rUzIMcZQ";
  std::string view_count_video = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
};

// Every web target by its name: the settings key [targets] NAME and the
// {targets.NAME} of an "open" step.
struct WebTargetName {
  const char* name;
  std::string WebTargets::*field;
};
inline constexpr WebTargetName kWebTargets[] = {
    {"radio", &WebTargets::radio},
    {"ai_chat", &WebTargets::ai_chat},
    {"invoice", &WebTargets::invoice},
    {"system_info", &WebTargets::system_info},
    {"filming_short", &WebTargets::filming_short},
    {"pinball_short", &WebTargets::pinball_short},
    {"video_3d", &WebTargets::video_3d},
    {"dream_song", &WebTargets::dream_song},
    {"condor_song", &WebTargets::condor_song},
    {"rock_video", &WebTargets::rock_video},
    {"view_count_video", &WebTargets::view_count_video},
};

// The target called `name` in `targets`, or none.
const std::string* web_target(const WebTargets& targets, std::string_view name);

// Each value as it stands here is the built-in default.
struct Settings {
  // [desktop]
  // Their defaults differ by platform (base/platform.h).
  std::vector<std::string> open_command =
      desktop_defaults().open_command;  // argv prefix; the target is one more argument
  std::vector<std::string> suspend_command =
      desktop_defaults().suspend_command;            // argv that sleeps
  std::string drive_c = desktop_defaults().drive_c;  // stands for drive "C:"
  KeysSetting keys;                                  // the key backend; none ("auto"): by session
  NotifyLevel notify = NotifyLevel::Off;             // which news becomes a desktop notification
  // [speech]
  std::string voice = "cmn-latn-pinyin";  // espeak-ng voice name
  // [audio]
  std::string speaker;  // playback device as SDL names it; empty: the default
  // [recognition]
  RecognitionService recognition_service = RecognitionService::Auto;  // who recognises speech
  std::string recognition_url = "https://speech.googleapis.com/v1/speech:recognize";  // endpoint
  std::string recognition_api_key;              // secret: never logged or echoed
  std::string recognition_model = "whisper-1";  // model name sent to an openai service
  double recognition_pause_s = 0.8;             // seconds of quiet that end a phrase
  bool recognition_normalize = false;  // match phrases on a tidied text (trim, width, Traditional)
  PhraseMatch recognition_match = PhraseMatch::Near;  // how a text finds its phrase row
  // local: the whisper model (a bare name is looked up), and its worker
  // threads, 0 to 64 (0: the cores, at most 8)
  std::string recognition_model_file = "ggml-base.bin";
  double recognition_threads = 0;
  // [listening]: hands-free voice
  ListenMode listening_mode = ListenMode::Off;  // off: the microphone opens for captures only
  std::vector<std::string> wake_phrases = {"電腦醒來"};   // asleep: these wake it
  std::vector<std::string> sleep_phrases = {"電腦休息"};  // awake: these put it to sleep
  double awake_s = 30;      // awake without a command this long: asleep again, seconds
  double hold_off_s = 0.4;  // after MERU's own sound has ended, before it listens again
  bool barge_in = true;     // MERU's echo cancelled: talking over it stops it
  // [audio]
  std::string microphone;  // the recording device by its --list-audio name; empty: the default
  // [network]
  std::string ca_file;    // extra PEM bundle trusted besides the system store
  double timeout_s = 20;  // one HTTP request, connect to last byte, seconds
  // [web]
  std::string main_domain = "youtube.com";  // the video site's main domain
  std::string short_domain = "youtu.be";    // the video site's short-link domain
  // [targets]
  WebTargets targets;
  // [help]
  std::string line_id = "meru-help";  // consultation handle spoken by the V key
  // [phone]: the phone remote's page on the local network (remote/phone_server.h)
  bool phone_enabled = false;
  double phone_port = 8443;               // whole numbers, 1 to 65535
  std::vector<std::string> phone_listen;  // addresses to listen on; empty: the private-network ones
};

// What the console was told about a settings file, for the window.
struct SettingsProblems {
  std::size_t count = 0;  // problems found (the unknown keys past ten included)
  std::string first;      // the first one's console line
};

// The settings a lower layer takes, as it takes them.
struct DesktopSettings;
struct NetworkSettings;
DesktopSettings desktop_settings(const Settings& s);
NetworkSettings network_settings(const Settings& s);

// Reads the settings file at `path` on top of the defaults. Reports problems
// on the console as described above (and, when `found` is given, counts
// them there); never fails.
Settings load_settings(const std::string& path, SettingsProblems* found = nullptr);

// The same, from text already in memory; `source` names it in messages.
Settings parse_settings(const std::string& text, const std::string& source,
                        SettingsProblems* found = nullptr);
