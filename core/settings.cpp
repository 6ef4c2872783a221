#include "core/settings.h"

#include <toml++/toml.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <variant>

#include "base/console_text.h"
#include "base/log.h"
#include "base/small_file.h"
#include "base/toml_depth.h"
#include "base/utf8.h"
#include "desktop/desktop.h"
#include "net/http.h"

namespace {

// A settings file is a page of text; anything larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;
// Unknown keys each get a line up to this many; the rest are counted.
constexpr std::size_t kUnknownKeysShown = 10;

// A word of a fixed set (core/choices.h), stored as the value it names.
struct Choices {
  bool (*store)(Settings& s, std::string_view word);  // false: not one of the words
  const char* unknown;  // the line for any other word; {}, where it stands, is the word
};

std::string ascii_lower(std::string_view word) {
  std::string out(word);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

template <auto field, const auto& words, bool any_case = false>
bool store_choice(Settings& s, std::string_view word) {
  const auto value = choice_of(words, any_case ? ascii_lower(word) : std::string(word));
  if (value) s.*field = *value;
  return value.has_value();
}

// Where one key's value is stored: a field of the settings, or of their
// web targets. The field's type says what the file must hold there.
using Field =
    std::variant<std::string Settings::*, double Settings::*, bool Settings::*,
                 std::vector<std::string> Settings::*, std::string WebTargets::*, Choices>;

// One settings key: where it lives in the file and where it is stored.
struct Key {
  const char* table;
  const char* name;
  Field field;
  double min = 0, max = 0;  // the range of a number, ends included
};

using S = Settings;
const Key kKeys[] = {
    {"desktop", "open_command", &S::open_command},
    {"desktop", "suspend_command", &S::suspend_command},
    {"desktop", "drive_c", &S::drive_c},
    {"desktop", "keys",
     Choices{store_choice<&S::keys, kKeysSettings, true>,
             "desktop.keys = \"{}\" is not one of auto, x11, portal, wayland, uinput, so by "
             "session"}},
    {"desktop", "notify",
     Choices{store_choice<&S::notify, kNotifyLevels>,
             "desktop.notify \"{}\" is unknown (off, errors or all); notifications are off"}},
    {"speech", "voice", &S::voice},
    {"audio", "speaker", &S::speaker},
    {"recognition", "service",
     Choices{store_choice<&S::recognition_service, kRecognitionServices>,
             "recognition.service \"{}\" is unknown (auto, local, google or openai); auto is "
             "used"}},
    {"recognition", "url", &S::recognition_url},
    {"recognition", "api_key", &S::recognition_api_key},
    {"recognition", "model", &S::recognition_model},
    {"recognition", "pause_s", &S::recognition_pause_s, 0.1, 5},
    {"recognition", "normalize", &S::recognition_normalize},
    {"recognition", "match",
     Choices{store_choice<&S::recognition_match, kPhraseMatches>,
             "setting recognition.match must be \"exact\" or \"near\"; the built-in value is "
             "used"}},
    {"recognition", "model_file", &S::recognition_model_file},
    {"recognition", "threads", &S::recognition_threads, 0, 64},
    {"listening", "mode",
     Choices{store_choice<&S::listening_mode, kListenModes>,
             "listening.mode \"{}\" is unknown (off, wake or always); listening is off"}},
    {"listening", "wake_phrases", &S::wake_phrases},
    {"listening", "sleep_phrases", &S::sleep_phrases},
    {"listening", "awake_s", &S::awake_s, 5, 3600},
    {"listening", "hold_off_s", &S::hold_off_s, 0, 5},
    {"listening", "barge_in", &S::barge_in},
    {"audio", "microphone", &S::microphone},
    {"network", "ca_file", &S::ca_file},
    {"network", "timeout_s", &S::timeout_s, 1, 300},
    {"web", "main_domain", &S::main_domain},
    {"web", "short_domain", &S::short_domain},
    {"help", "line_id", &S::line_id},
    {"phone", "enabled", &S::phone_enabled},
    {"phone", "port", &S::phone_port, 1, 65535},
    {"phone", "listen", &S::phone_listen},
};

std::string where(const std::string& source, const toml::source_region& r) {
  return source + ":" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column);
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Logs each problem and keeps its count and the first one for the window.
struct ProblemLog {
  SettingsProblems* out;
  void line(const std::string& text, std::size_t problems = 1) const {
    log_line(text);
    if (!out) return;
    if (out->count == 0) out->first = text;
    out->count += problems;
  }
};

// The argv of a non-empty array of strings, or nothing.
std::optional<std::vector<std::string>> argv_of(const toml::node& node) {
  const toml::array* arr = node.as_array();
  if (!arr || arr->empty()) return std::nullopt;
  std::vector<std::string> argv;
  for (const toml::node& item : *arr) {
    auto v = item.value<std::string>();
    if (!v) return std::nullopt;
    argv.push_back(*v);
  }
  return argv;
}

// Stores one value; a value of the wrong type or outside its range is
// reported and the default kept.
void store(Settings& s, const Key& key, const toml::node& node, const std::string& source,
           const ProblemLog& problems) {
  const std::string name = std::string(key.table) + "." + key.name;
  auto keep_default = [&](const std::string& wanted) {
    problems.line(where(source, node.source()) + ": setting " + name + " must be " + wanted +
                  "; the built-in value is used");
  };
  std::visit(Overloaded{
                 [&](std::string Settings::*f) {
                   if (auto v = node.value<std::string>()) return void(s.*f = *v);
                   keep_default("a string");
                 },
                 [&](const Choices& c) {
                   const std::optional<std::string> v = node.value<std::string>();
                   if (!v) return keep_default("a string");
                   if (c.store(s, *v)) return;
                   std::string line = c.unknown;
                   if (const std::size_t at = line.find("{}"); at != std::string::npos)
                     line.replace(at, 2, visible_text(*v));
                   problems.line(where(source, node.source()) + ": " + line);
                 },
                 [&](std::string WebTargets::*f) {
                   if (auto v = node.value<std::string>()) return void(s.targets.*f = *v);
                   keep_default("a string");
                 },
                 [&](bool Settings::*f) {
                   if (auto v = node.value<bool>()) return void(s.*f = *v);
                   keep_default("true or false");
                 },
                 [&](std::vector<std::string> Settings::*f) {
                   if (auto v = argv_of(node)) return void(s.*f = std::move(*v));
                   keep_default("a non-empty array of strings");
                 },
                 [&](double Settings::*f) {
                   const std::optional<double> v = node.value<double>();
                   if (!v) return keep_default("a number");
                   // NaN fails both comparisons and infinities the bounds: neither
                   // is a number of seconds.
                   if (!(*v >= key.min && *v <= key.max))
                     return keep_default("between " + number_text(key.min) + " and " +
                                         number_text(key.max));
                   s.*f = *v;
                 },
             },
             key.field);
}

// The key [table] name, the web targets' included.
std::optional<Key> find_key(std::string_view table, std::string_view name) {
  for (const Key& k : kKeys)
    if (table == k.table && name == k.name) return k;
  if (table == "targets")
    for (const WebTargetName& t : kWebTargets)
      if (name == t.name) return Key{"targets", t.name, t.field};
  return std::nullopt;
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

Settings parse_settings(const std::string& text, const std::string& source,
                        SettingsProblems* found) {
  const ProblemLog problems{found};
  Settings s;
  // The library would overflow the stack on such a file.
  if (const std::optional<TextPosition> deep = toml_too_deep(text)) {
    problems.line(toml_too_deep_text(source, *deep) + "; using the built-in settings");
    return s;
  }
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& err) {
    problems.line(where(source, err.source()) + ": " + without_excerpts(err.description()) +
                  "; using the built-in settings");
    return s;
  }
  // A file of a million unknown keys must not give a million lines.
  std::size_t unknown = 0;
  auto report_unknown = [&](const toml::node& node, const std::string& name) {
    if (++unknown <= kUnknownKeysShown)
      problems.line(where(source, node.source()) + ": unknown setting " + name + " is ignored");
  };
  for (const auto& [table_name, table_node] : root) {
    const toml::table* table = table_node.as_table();
    if (!table) {
      report_unknown(table_node, visible_text(table_name.str()));
      continue;
    }
    for (const auto& [key_name, node] : *table) {
      if (const std::optional<Key> found = find_key(table_name.str(), key_name.str()))
        store(s, *found, node, source, problems);
      else
        report_unknown(
            node, visible_text(std::string(table_name.str()) + "." + std::string(key_name.str())));
    }
  }
  if (unknown > kUnknownKeysShown)
    problems.line(source + ": " + std::to_string(unknown - kUnknownKeysShown) +
                      " more unknown settings are ignored",
                  unknown - kUnknownKeysShown);
  return s;
}

Settings load_settings(const std::string& path, SettingsProblems* found) {
  const SmallFile file = read_small_file(path, kMaxSettingsFileBytes, FileRules{.owned = true});
  if (file.missing) return Settings{};
  if (!file.status) {
    // Not silence: the file may hold the recognition key the user expects.
    ProblemLog{found}.line(file.status.message + "; using the built-in settings");
    return Settings{};
  }
  std::string text, error;
  if (!text_file_as_utf8(file.bytes, text, error)) {
    ProblemLog{found}.line(path + ": " + error + "; using the built-in settings");
    return Settings{};
  }
  return parse_settings(text, path, found);
}

DesktopSettings desktop_settings(const Settings& s) {
  return {s.open_command, s.suspend_command, s.drive_c, s.keys};
}

NetworkSettings network_settings(const Settings& s) { return {s.ca_file, s.timeout_s}; }

const std::string* web_target(const WebTargets& targets, std::string_view name) {
  for (const WebTargetName& t : kWebTargets)
    if (name == t.name) return &(targets.*t.field);
  return nullptr;
}
