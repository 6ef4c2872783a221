#include "core/settings.h"

#include <toml++/toml.h>

#include <cstdio>

#include "base/console_text.h"
#include "base/log.h"
#include "base/small_file.h"

Settings::Settings()
    : open_command{"xdg-open"},
      suspend_command{"systemctl", "suspend"},
      drive_c("/"),
      voice("cmn-latn-pinyin"),
      recognition_service("google"),
      recognition_url("https://speech.googleapis.com/v1/speech:recognize"),
      recognition_model("whisper-1"),
      recognition_pause_s(0.8),
      recognition_normalize(false),
      timeout_s(20),
      main_domain("youtube.com"),
      short_domain("youtu.be"),
      targets{
          .radio = "https://www.radio-taiwan.com/zhong-guang-liu-xing-wang-i-like-radio2",
          .ai_chat = "https://chatgpt.com/",
          .invoice = "https://invoice.etax.nat.gov.tw/",
          .system_info = "http://meru.example.org/",
          .filming_short = "https://www.youtube.com/shorts/8n0SkIGARuo",
          .pinball_short = "https://www.youtube.com/shorts/QWy7nz7Z1Zc",
          .video_3d = "https://www.youtube.com/watch?v=aqz-KE-bpKQ",
          .dream_song = "https://www.youtube.com/watch?v=6xhoz6ZtYcM",
          .condor_song = "https://www.youtube.com/watch?v=oVXWP0RARmg",
          .rock_video = "https://www.youtube.com/watch?v=fJ9rUzIMcZQ",
          .view_count_video = "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
      },
      line_id("meru-help") {}

namespace {

// A settings file is a page of text; anything larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;
// Unknown keys each get a line up to this many; the rest are counted.
constexpr std::size_t kUnknownKeysShown = 10;

// One settings key: where it lives in the file and how it is stored.
struct Key {
  const char* table;
  const char* name;
  enum Kind { Text, Number, Argv, Flag } kind;
  void* field;
  double min = 0, max = 0;  // the range of a Number, ends included
};

std::vector<Key> keys_of(Settings& s) {
  WebTargets& t = s.targets;
  return {
      {"desktop", "open_command", Key::Argv, &s.open_command},
      {"desktop", "suspend_command", Key::Argv, &s.suspend_command},
      {"desktop", "drive_c", Key::Text, &s.drive_c},
      {"speech", "voice", Key::Text, &s.voice},
      {"recognition", "service", Key::Text, &s.recognition_service},
      {"recognition", "url", Key::Text, &s.recognition_url},
      {"recognition", "api_key", Key::Text, &s.recognition_api_key},
      {"recognition", "model", Key::Text, &s.recognition_model},
      {"recognition", "pause_s", Key::Number, &s.recognition_pause_s, 0.1, 5},
      {"recognition", "normalize", Key::Flag, &s.recognition_normalize},
      {"network", "ca_file", Key::Text, &s.ca_file},
      {"network", "timeout_s", Key::Number, &s.timeout_s, 1, 300},
      {"web", "main_domain", Key::Text, &s.main_domain},
      {"web", "short_domain", Key::Text, &s.short_domain},
      {"targets", "radio", Key::Text, &t.radio},
      {"targets", "ai_chat", Key::Text, &t.ai_chat},
      {"targets", "invoice", Key::Text, &t.invoice},
      {"targets", "system_info", Key::Text, &t.system_info},
      {"targets", "filming_short", Key::Text, &t.filming_short},
      {"targets", "pinball_short", Key::Text, &t.pinball_short},
      {"targets", "video_3d", Key::Text, &t.video_3d},
      {"targets", "dream_song", Key::Text, &t.dream_song},
      {"targets", "condor_song", Key::Text, &t.condor_song},
      {"targets", "rock_video", Key::Text, &t.rock_video},
      {"targets", "view_count_video", Key::Text, &t.view_count_video},
      {"help", "line_id", Key::Text, &s.line_id},
  };
}

std::string where(const std::string& source, const toml::source_region& r) {
  return source + ":" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column);
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Stores one value; a value of the wrong type is reported and the default kept.
void store(const Key& key, const toml::node& node, const std::string& source) {
  const std::string name = std::string(key.table) + "." + key.name;
  switch (key.kind) {
    case Key::Text:
      if (auto v = node.value<std::string>()) {
        *static_cast<std::string*>(key.field) = *v;
        return;
      }
      break;
    case Key::Number:
      if (auto v = node.value<double>()) {
        // NaN fails both comparisons and infinities the bounds: neither is
        // a number of seconds.
        if (!(*v >= key.min && *v <= key.max)) {
          log_line(where(source, node.source()) + ": setting " + name + " must be between " +
                   number_text(key.min) + " and " + number_text(key.max) +
                   "; the built-in value is used");
          return;
        }
        *static_cast<double*>(key.field) = *v;
        return;
      }
      break;
    case Key::Flag:
      if (auto v = node.value<bool>()) {
        *static_cast<bool*>(key.field) = *v;
        return;
      }
      break;
    case Key::Argv:
      if (const toml::array* arr = node.as_array(); arr && !arr->empty()) {
        std::vector<std::string> argv;
        for (const toml::node& item : *arr) {
          auto v = item.value<std::string>();
          if (!v) break;
          argv.push_back(*v);
        }
        if (argv.size() == arr->size()) {
          *static_cast<std::vector<std::string>*>(key.field) = std::move(argv);
          return;
        }
      }
      break;
  }
  static const char* const wanted[] = {"a string", "a number", "a non-empty array of strings",
                                       "true or false"};
  log_line(where(source, node.source()) + ": setting " + name + " must be " + wanted[key.kind] +
           "; the built-in value is used");
}

// The parser's message with the pieces of the file it quotes left out: the
// broken value may be a secret (an API key written without its quotes), and
// the line and column already say where to look.
std::string without_excerpts(std::string_view description) {
  std::string out;
  bool quoted = false;
  for (char c : description) {
    if (c == '\'') {
      out += quoted ? "…'" : "'";
      quoted = !quoted;
    } else if (!quoted) {
      out += c;
    }
  }
  if (quoted) out += "…'";
  return out;
}

}  // namespace

Settings parse_settings(const std::string& text, const std::string& source) {
  Settings s;
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& err) {
    log_line(where(source, err.source()) + ": " + without_excerpts(err.description()) +
             "; using the built-in settings");
    return s;
  }
  const std::vector<Key> keys = keys_of(s);
  // A file of a million unknown keys must not give a million lines.
  std::size_t unknown = 0;
  auto report_unknown = [&](const toml::node& node, const std::string& name) {
    if (++unknown <= kUnknownKeysShown)
      log_line(where(source, node.source()) + ": unknown setting " + name + " is ignored");
  };
  for (const auto& [table_name, table_node] : root) {
    const toml::table* table = table_node.as_table();
    if (!table) {
      report_unknown(table_node, visible_text(table_name.str()));
      continue;
    }
    for (const auto& [key_name, node] : *table) {
      const Key* found = nullptr;
      for (const Key& k : keys)
        if (table_name.str() == k.table && key_name.str() == k.name) found = &k;
      if (found)
        store(*found, node, source);
      else
        report_unknown(
            node, visible_text(std::string(table_name.str()) + "." + std::string(key_name.str())));
    }
  }
  if (unknown > kUnknownKeysShown)
    log_line(source + ": " + std::to_string(unknown - kUnknownKeysShown) +
             " more unknown settings are ignored");
  return s;
}

Settings load_settings(const std::string& path) {
  const SmallFile file = read_small_file(path, kMaxSettingsFileBytes);
  if (file.missing) return Settings{};
  if (!file.status) {
    // Not silence: the file may hold the recognition key the user expects.
    log_line(file.status.message + "; using the built-in settings");
    return Settings{};
  }
  return parse_settings(file.bytes, path);
}
