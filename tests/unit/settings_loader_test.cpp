// The settings loader against files a person might write: what it keeps,
// what it says on the console, and that it never gives up the defaults for
// anything but the one bad value.
#include <gtest/gtest.h>

#include "support/receiver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/settings.h"

namespace {

// What one run of the loader gives back: the settings it produced and what it printed meanwhile.
// The tests need both, since a bad value has to leave a line as well as the default.
struct Loaded {
  Settings settings;
  std::string console;
};

// The capture is created before the loader runs, so lines printed during parsing land in it, and
// it is read before it goes out of scope. The file name serves as the prefix that the expected
// lines begin with.
Loaded parse(const std::string& text) {
  ConsoleCapture console;
  Settings s = parse_settings(text, "meru.toml");
  return {std::move(s), console.text()};
}

TEST(SettingsLoader, ValidFileOverridesOnlyItsKeysAndSaysNothing) {
  const Loaded r = parse(
      "[desktop]\nopen_command = [\"/tmp/rec\", \"--x\"]\n"
      "[recognition]\nservice = \"openai\"\npause_s = 1\nmatch = \"near\"\n"
      "[network]\ntimeout_s = 2.5\n"
      "[targets]\nview_count_video = \"https://www.localhost:1/watch?v=abc\"\n");
  // Silence also shows that each key used here is known to the loader, since an unknown one would
  // have printed a line.
  EXPECT_EQ(r.console, "");
  // A default-constructed Settings is the reference, so the built-in values are not repeated here
  // and may change without breaking the comparisons.
  const Settings defaults;
  EXPECT_EQ(r.settings.open_command, (std::vector<std::string>{"/tmp/rec", "--x"}));
  EXPECT_EQ(r.settings.recognition_service, RecognitionService::Openai);
  EXPECT_EQ(r.settings.recognition_match, PhraseMatch::Near);
  EXPECT_DOUBLE_EQ(r.settings.recognition_pause_s, 1.0);  // an integer is a number too
  EXPECT_DOUBLE_EQ(r.settings.timeout_s, 2.5);
  EXPECT_EQ(r.settings.targets.view_count_video, "https://www.localhost:1/watch?v=abc");
  // Values the text does not mention. targets.radio sits in the same group as view_count_video, so
  // setting one member of a group must not reset its neighbours.
  EXPECT_EQ(r.settings.suspend_command, defaults.suspend_command);
  EXPECT_EQ(r.settings.voice, defaults.voice);
  EXPECT_EQ(r.settings.targets.radio, defaults.targets.radio);
}

// Each bad file gives exactly one console line and keeps the default of
// the value concerned.
TEST(SettingsLoader, EachProblemGivesOneLineAndKeepsTheDefault) {
  // The expected line holds line and column of the value, not of the key: "timeout_s = " takes 12
  // characters, so the value starts at column 13. For an array the place is its opening bracket at
  // column 16, even where the bad element stands at column 22, and the good element "a" is not
  // kept either. In the last case voice stands outside its section and is therefore unknown.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"[network]\ntimeout_s = \"soon\"\n",
       "meru.toml:2:13: setting network.timeout_s must be a number; the built-in value is used"},
      {"[desktop]\nopen_command = []\n",
       "meru.toml:2:16: setting desktop.open_command must be a non-empty array of strings; the "
       "built-in value is used"},
      {"[desktop]\nopen_command = [\"a\", 1]\n",
       "meru.toml:2:16: setting desktop.open_command must be a non-empty array of strings; the "
       "built-in value is used"},
      {"[recognition]\nmatch = \"nearest\"\n",
       "meru.toml:2:9: setting recognition.match must be \"exact\" or \"near\"; the built-in "
       "value is used"},
      {"[web]\nfoo = 1\n", "meru.toml:2:7: unknown setting web.foo is ignored"},
      {"voice = \"zh\"\n", "meru.toml:1:9: unknown setting voice is ignored"},
  };
  const Settings defaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Loaded r = parse(c.text);
    // Compares the whole output, so a second line or a missing newline fails too.
    EXPECT_EQ(r.console, std::string(c.line) + "\n");
    // All three values are checked after every case, not just the one the case is about, so a
    // problem with one key must not disturb another.
    EXPECT_EQ(r.settings.timeout_s, defaults.timeout_s);
    EXPECT_EQ(r.settings.open_command, defaults.open_command);
    EXPECT_EQ(r.settings.recognition_match, defaults.recognition_match);
  }
}

// The settings of a fixed set of words, as their values.
struct Chosen {
  // The initializers take the built-in values, so a case names just the field it changes: {.mode =
  // ListenMode::Wake} also demands that keys, service, match and notify stay as built in, and {}
  // demands that for all five.
  ListenMode mode = Settings{}.listening_mode;
  KeysSetting keys = Settings{}.keys;
  RecognitionService service = Settings{}.recognition_service;
  PhraseMatch match = Settings{}.recognition_match;
  NotifyLevel notify = Settings{}.notify;
  // Compares every field, so a word that altered a second setting would fail its case.
  bool operator==(const Chosen&) const = default;
};

// The values are matched to Chosen's fields by position, so a field added or moved there has to be
// added or moved here as well.
Chosen chosen(const Settings& s) {
  return {s.listening_mode, s.keys, s.recognition_service, s.recognition_match, s.notify};
}

// Every word of a choice is taken as its value (desktop.keys's in any case,
// the others only as written); any other word is one counted problem with
// its place, naming the choices and what is done instead, and the built-in
// value stays.
TEST(SettingsLoader, ChoicesTakeTheirWordsAndNothingElse) {
  struct Case {
    const char* text;
    Chosen want;
    const char* line;  // "" for none
  } cases[] = {
      {"[listening]\nmode = \"wake\"\n", {.mode = ListenMode::Wake}, ""},
      {"[listening]\nmode = \"always\"\n", {.mode = ListenMode::Always}, ""},
      {"[listening]\nmode = \"off\"\n", {}, ""},
      {"[desktop]\nkeys = \"x11\"\n", {.keys = KeyBackend::X11}, ""},
      {"[desktop]\nkeys = \"Wayland\"\n", {.keys = KeyBackend::Wayland}, ""},
      {"[desktop]\nkeys = \"UINPUT\"\n", {.keys = KeyBackend::Uinput}, ""},
      {"[desktop]\nkeys = \"portal\"\n", {.keys = KeyBackend::Portal}, ""},
      {"[desktop]\nkeys = \"auto\"\n", {}, ""},
      {"[recognition]\nservice = \"local\"\n", {.service = RecognitionService::Local}, ""},
      {"[recognition]\nservice = \"google\"\n", {.service = RecognitionService::Google}, ""},
      {"[recognition]\nmatch = \"exact\"\n", {.match = PhraseMatch::Exact}, ""},
      {"[recognition]\nmatch = \"near\"\n", {}, ""},
      {"[desktop]\nnotify = \"errors\"\n", {.notify = NotifyLevel::Errors}, ""},
      {"[desktop]\nnotify = \"all\"\n", {.notify = NotifyLevel::All}, ""},
      {"[desktop]\nnotify = \"off\"\n", {}, ""},
      {"[desktop]\nnotify = \"All\"\n",
       {},
       "meru.toml:2:10: desktop.notify \"All\" is unknown (off, errors or all); notifications "
       "are off"},
      {"[desktop]\nnotify = true\n",
       {},
       "meru.toml:2:10: setting desktop.notify must be a string; the built-in value is used"},
      {"[listening]\nmode = \"on\"\n",
       {},
       "meru.toml:2:8: listening.mode \"on\" is unknown (off, wake or always); listening is off"},
      {"[listening]\nmode = \"Wake\"\n",
       {},
       "meru.toml:2:8: listening.mode \"Wake\" is unknown (off, wake or always); listening is off"},
      {"[listening]\nmode = \"always \"\n",
       {},
       "meru.toml:2:8: listening.mode \"always \" is unknown (off, wake or always); listening is "
       "off"},
      {"[listening]\nmode = \"\"\n",
       {},
       "meru.toml:2:8: listening.mode \"\" is unknown (off, wake or always); listening is off"},
      // The word is shown, never obeyed by the terminal.
      {"[listening]\nmode = \"o\\u001b[2Jn\"\n",
       {},
       "meru.toml:2:8: listening.mode \"o\\x1b[2Jn\" is unknown (off, wake or always); listening "
       "is off"},
      {"[listening]\nmode = 1\n",
       {},
       "meru.toml:2:8: setting listening.mode must be a string; the built-in value is used"},
      {"[desktop]\nkeys = \"xtest\"\n",
       {},
       "meru.toml:2:8: desktop.keys = \"xtest\" is not one of auto, x11, portal, wayland, uinput, "
       "so by session"},
      {"[desktop]\nkeys = \"XDoTool\"\n",
       {},
       "meru.toml:2:8: desktop.keys = \"XDoTool\" is not one of auto, x11, portal, wayland, "
       "uinput, so by session"},
      {"[recognition]\nservice = \"whisper\"\n",
       {},
       "meru.toml:2:11: recognition.service \"whisper\" is unknown (auto, local, google or "
       "openai); auto is used"},
      {"[recognition]\nservice = \"Local\"\n",
       {},
       "meru.toml:2:11: recognition.service \"Local\" is unknown (auto, local, google or "
       "openai); auto is used"},
      {"[recognition]\nmatch = \"fuzzy\"\n",
       {},
       "meru.toml:2:9: setting recognition.match must be \"exact\" or \"near\"; the built-in "
       "value is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Created anew for every case, so the count starts afresh and the expected number is 0 or 1
    // rather than a running total.
    SettingsProblems found;
    ConsoleCapture console;
    // With the third argument the problem is reported twice, on the console and in found. Both
    // must carry the same text, but found.first has no newline at its end.
    const Settings s = parse_settings(c.text, "meru.toml", &found);
    EXPECT_TRUE(chosen(s) == c.want);
    const std::string line = c.line;
    EXPECT_EQ(console.text(), line.empty() ? "" : line + "\n");
    EXPECT_EQ(found.count, line.empty() ? 0u : 1u);
    EXPECT_EQ(found.first, line);
  }
}

// The line of an unknown word names every word of its choice, so a word
// added to a choice is added to its line too.
TEST(SettingsLoader, UnknownWordsLineNamesEveryChoice) {
  // Generic because the tables passed in may have different element types; an entry needs just a
  // name. Taking the words from the tables means a new entry is checked without an edit here.
  auto words = [](const auto& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.name);
    return out;
  };
  const std::pair<const char*, std::vector<std::string>> keys[] = {
      {"[listening]\nmode = \"x\"\n", words(kListenModes)},
      {"[desktop]\nkeys = \"x\"\n", words(kKeysSettings)},
      {"[recognition]\nservice = \"x\"\n", words(kRecognitionServices)},
      {"[recognition]\nmatch = \"x\"\n", words(kPhraseMatches)},
      {"[desktop]\nnotify = \"x\"\n", words(kNotifyLevels)},
  };
  for (const auto& [text, names] : keys) {
    const Loaded r = parse(text);
    // Looks for each name on its own, which leaves the order and the separators of the list free.
    for (const std::string& name : names)
      EXPECT_NE(r.console.find(name), std::string::npos) << name << " in " << r.console;
  }
}

// Numbers that no person means: each gives one line with the range, and
// the built-in value stays (a pause that never ends would ignore Escape).
TEST(SettingsLoader, NumbersOutsideTheirRangeKeepTheBuiltInValue) {
  struct Case {
    const char* value;
    const char* column;
  };
  const Settings defaults;
  // NaN compares false with every bound, so a test for "below the minimum or above the maximum"
  // would let it through. Infinity and 1e9 lie above both ranges; 0, -1 and -inf lie below both.
  // The integers 0 and -1 must fail on their range and not on their type.
  for (const Case& c : {Case{"nan", "11"}, Case{"inf", "11"}, Case{"-inf", "11"}, Case{"1e9", "11"},
                        Case{"0", "11"}, Case{"-1", "11"}}) {
    SCOPED_TRACE(c.value);
    const Loaded r = parse(std::string("[network]\ntimeout_s = ") + c.value +
                           "\n[recognition]\npause_s = " + c.value + "\n");
    EXPECT_EQ(r.console,
              "meru.toml:2:13: setting network.timeout_s must be between 1 and 300; the "
              "built-in value is used\n"
              "meru.toml:4:" +
                  std::string(c.column) +
                  ": setting recognition.pause_s must be between 0.1 and 5; the built-in value "
                  "is used\n");
    EXPECT_EQ(r.settings.recognition_pause_s, defaults.recognition_pause_s);
    EXPECT_EQ(r.settings.timeout_s, defaults.timeout_s);
  }
  // The limits themselves are allowed: 5 is the upper end for the pause and 1 the lower end for
  // the timeout.
  const Loaded edge = parse("[recognition]\npause_s = 5\n[network]\ntimeout_s = 1\n");
  EXPECT_EQ(edge.console, "");
  EXPECT_EQ(edge.settings.recognition_pause_s, 5);
  EXPECT_EQ(edge.settings.timeout_s, 1);
}

// The phone remote is off unless a file turns it on; its problems are
// lines like every other key's, and leave it as built in.
TEST(SettingsLoader, PhoneSettings) {
  const Loaded on =
      parse("[phone]\nenabled = true\nport = 9443\nlisten = [\"127.0.0.1\", \"192.168.1.2\"]\n");
  EXPECT_EQ(on.console, "");
  EXPECT_TRUE(on.settings.phone_enabled);
  EXPECT_EQ(on.settings.phone_port, 9443);
  EXPECT_EQ(on.settings.phone_listen, (std::vector<std::string>{"127.0.0.1", "192.168.1.2"}));
  // Here the built-in values are written out instead of being compared with themselves, so a
  // change that turned the remote on by default or moved its port fails this test.
  const Settings defaults;
  EXPECT_FALSE(defaults.phone_enabled);
  EXPECT_EQ(defaults.phone_port, 8443);
  EXPECT_TRUE(defaults.phone_listen.empty());
  // Port 70000 does not fit in 16 bits and would wrap to 4464, a valid port, if it were narrowed
  // before the range check. The quoted "yes" is a string and not a boolean, and a bare string is
  // not taken as a list of one.
  const struct {
    const char* text;
    const char* line;
  } problems[] = {
      {"[phone]\ncolour = 1\n", "meru.toml:2:10: unknown setting phone.colour is ignored"},
      {"[phone]\nport = 70000\n",
       "meru.toml:2:8: setting phone.port must be between 1 and 65535; the built-in value is used"},
      {"[phone]\nenabled = \"yes\"\n",
       "meru.toml:2:11: setting phone.enabled must be true or false; the built-in value is used"},
      {"[phone]\nlisten = \"127.0.0.1\"\n",
       "meru.toml:2:10: setting phone.listen must be a non-empty array of strings; the built-in "
       "value is used"},
  };
  for (const auto& c : problems) {
    const Loaded r = parse(c.text);
    EXPECT_EQ(r.console, std::string(c.line) + "\n");
    EXPECT_EQ(r.settings.phone_enabled, defaults.phone_enabled);
    EXPECT_EQ(r.settings.phone_port, defaults.phone_port);
    EXPECT_EQ(r.settings.phone_listen, defaults.phone_listen);
  }
}

TEST(SettingsLoader, ManyUnknownKeysGiveTenLinesAndACount) {
  std::string text = "[web]\n";
  for (int i = 0; i < 100000; ++i) {
    // Appended piece by piece: GCC 12 warns falsely on "k" + to_string(i) (-Wrestrict).
    text += 'k';
    // The number makes each key different. TOML forbids a repeated key, so without it the text
    // would fail to parse and no unknown key would be counted.
    text += std::to_string(i);
    text += " = 1\n";
  }
  // One more unknown name, a quoted table holding an ESC byte. It brings the total to 100001: ten
  // lines of their own and 99991 in the closing count, which makes the 11 lines expected below.
  text += "[\"a\\u001b[2Jb\"]\nx = 1\n";
  const Loaded r = parse(text);
  const auto lines = std::count(r.console.begin(), r.console.end(), '\n');
  // Prints no more than the start of the output on failure, since a loader without the limit would
  // fill the log with a line per key.
  EXPECT_EQ(lines, 11) << r.console.substr(0, 2000);
  EXPECT_NE(r.console.find("meru.toml:2:6: unknown setting web.k0 is ignored\n"),
            std::string::npos);
  EXPECT_NE(r.console.find("meru.toml: 99991 more unknown settings are ignored\n"),
            std::string::npos)
      << r.console;
  // A key name is shown, never obeyed by the terminal.
  EXPECT_EQ(r.console.find('\x1b'), std::string::npos);
}

// What stands where the file should be: each gives one line and all
// defaults, at once (a FIFO would block, a device never end).
TEST(SettingsLoader, FilesThatAreNoSettingsFileGiveOneLine) {
  namespace fs = std::filesystem;
  const TempDir tmp("meru-settings");
  const fs::path& dir = tmp.path;
  struct Case {
    const char* name;
    // Puts the object at the path it is given. It returns void, as gtest's ASSERT macros require,
    // and a failed ASSERT inside it leaves the function but not the test.
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"2 MB",
       [](const fs::path& p) {
         std::ofstream(p) << "[web]\n";
         // Extends the file with zero bytes to 2097152, twice the limit. It is still a regular
         // file, so its size is what must turn it away, and the reason expected is the size and
         // not a parse error.
         fs::resize_file(p, 2 << 20);
       },
       "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same file name, so what the last one left has to go first; mkfifo, for
    // one, fails on an existing path. remove_all deletes a symbolic link itself and does not touch
    // its target.
    fs::remove_all(dir);
    fs::create_directory(dir);
    const fs::path file = dir / "meru.toml";
    c.make(file);
    ConsoleCapture console;
    const Settings s = load_settings(file.string());
    EXPECT_EQ(console.text(), file.string() + ": " + c.reason + "; using the built-in settings\n");
    EXPECT_EQ(s.timeout_s, Settings{}.timeout_s);
  }
  // Root may read a file whatever its mode bits say, so this case can only fail as expected for
  // another user.
  if (::geteuid() != 0) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // file before the mode is taken away. The text is valid: only the missing permission can cause
    // the line.
    std::ofstream(dir / "meru.toml") << "[network]\ntimeout_s = 3\n";
    ::chmod((dir / "meru.toml").c_str(), 0);
    ConsoleCapture console;
    load_settings((dir / "meru.toml").string());
    EXPECT_EQ(console.text(),
              (dir / "meru.toml").string() + ": Permission denied; using the built-in settings\n");
  }
}

TEST(SettingsLoader, FileThatDoesNotParseNamesLineAndColumnAndKeepsAllDefaults) {
  // The third line lacks its closing bracket. The voice before it is well formed, yet it must not
  // survive: a text that does not parse as a whole gives none of its values.
  const Loaded r = parse("[speech]\nvoice = \"zh\"\n[network\ntimeout_s = 1\n");
  // rfind from position 0 tests for a prefix. The column and the reason are left open, because
  // they depend on the parser.
  EXPECT_EQ(r.console.rfind("meru.toml:3:", 0), 0u) << r.console;
  EXPECT_NE(r.console.find("; using the built-in settings\n"), std::string::npos) << r.console;
  // The first newline is also the last character, so there is exactly one line. With an empty
  // console both sides would equal npos, a case the prefix check above already fails.
  EXPECT_EQ(r.console.find('\n'), r.console.size() - 1) << "one line: " << r.console;
  EXPECT_EQ(r.settings.voice, Settings{}.voice);
}

TEST(SettingsLoader, ApiKeyIsStoredButNeverEchoed) {
  // The wrong-looking model stands right after the key, so whatever is printed about it must not
  // bring the key along.
  const Loaded ok = parse("[recognition]\napi_key = \"sk-live-0123\"\nmodel = 5\n");
  EXPECT_EQ(ok.settings.recognition_api_key, "sk-live-0123");
  EXPECT_EQ(ok.console.find("sk-live"), std::string::npos) << ok.console;
  // Broken values are never quoted back, whatever the parser's message
  // holds: a key written without quotes, or one the line breaks off.
  for (const char* text : {"[recognition]\napi_key = \"sk-live-0123\n",
                           "[recognition]\napi_key = 123456789012345678901234567890\n",
                           "[recognition]\napi_key = sk-live-0123\n"}) {
    const Loaded broken = parse(text);
    // The line must still say where the fault is, so that leaving out the value does not leave the
    // user without a hint.
    EXPECT_NE(broken.console.find("meru.toml:2:"), std::string::npos) << broken.console;
    EXPECT_EQ(broken.console.find("sk-live"), std::string::npos) << broken.console;
    // The second text holds a 30-digit number, too large for a 64-bit integer. Searching for its
    // first 14 digits also finds a message that quotes it cut short.
    EXPECT_EQ(broken.console.find("12345678901234"), std::string::npos) << broken.console;
  }
}

TEST(SettingsLoader, MissingFileMeansDefaultsAndSilence) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "meru-settings-none/meru.toml").string();
  ConsoleCapture console;
  // Unlike a file that exists but cannot be used, a missing one is a normal case and prints
  // nothing. Here the directory is missing as well.
  const Settings s = load_settings(missing);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(s.targets.view_count_video, Settings{}.targets.view_count_video);
}

}  // namespace
