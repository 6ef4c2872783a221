#pragma once
// Built-in values of the system, each overridable in the optional "meru.toml"
// of the working directory. A missing file means every default; a file that
// does not parse gives one console line with its line and column and the
// defaults; an unknown key gives one warning line and is otherwise ignored
// (past ten such lines they are counted in one more); a number outside its
// key's range gives one line naming the key and the range, and the built-in
// value is kept. A file that is not a regular file (a directory, a FIFO, a
// link to a device), is unreadable or larger than 1 MiB gives one line and
// all defaults.
#include <string>
#include <vector>

// Every web page a command opens. Full URLs; one settings key each
// ([targets] radio = "…").
struct WebTargets {
  std::string radio;             // web player of the radio station 中廣流行網
  std::string ai_chat;           // start page of an AI chat site
  std::string invoice;           // government e-invoice lottery site
  std::string system_info;       // the product's information page (plain HTTP)
  std::string filming_short;     // video short, shorts form: filming with PS2
  std::string pinball_short;     // video short, shorts form
  std::string video_3d;          // watch-page form
  std::string dream_song;        // watch-page form
  std::string condor_song;       // watch-page form
  std::string rock_video;        // watch-page form
  std::string view_count_video;  // watch-page form, looked up by the Q key
};

struct Settings {
  // [desktop]
  std::vector<std::string> open_command;     // argv prefix; the target is appended as one argument
  std::vector<std::string> suspend_command;  // argv that puts the computer to sleep
  std::string drive_c;                       // path whose file system stands for drive "C:"
  // [speech]
  std::string voice;  // espeak-ng voice name
  // [recognition]
  std::string recognition_service;  // "google" or "openai"
  std::string recognition_url;      // the service's endpoint
  std::string recognition_api_key;  // secret: never logged or echoed
  std::string recognition_model;    // model name sent to an openai service
  double recognition_pause_s;       // seconds of quiet that end a phrase
  bool recognition_normalize;       // match phrases on a tidied text (trim, width, Traditional)
  // [network]
  std::string ca_file;  // extra PEM bundle trusted besides the system store
  double timeout_s;     // one HTTP request, connect to last byte, seconds
  // [web]
  std::string main_domain;   // the video site's main domain
  std::string short_domain;  // the video site's short-link domain
  // [targets]
  WebTargets targets;
  // [help]
  std::string line_id;  // consultation handle spoken by the V key

  Settings();  // the built-in defaults
};

// Reads the settings file at `path` on top of the defaults. Reports problems
// on the console as described above; never fails.
Settings load_settings(const std::string& path);

// The same, from text already in memory; `source` names it in messages.
Settings parse_settings(const std::string& text, const std::string& source);
