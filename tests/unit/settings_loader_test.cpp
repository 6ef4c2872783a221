// The settings loader against files a person might write: what it keeps,
// what it says on the console, and that it never gives up the defaults for
// anything but the one bad value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings.h"

namespace {

struct Loaded {
  Settings settings;
  std::string console;
};

Loaded parse(const std::string& text) {
  testing::internal::CaptureStdout();
  Settings s = parse_settings(text, "meru.toml");
  return {std::move(s), testing::internal::GetCapturedStdout()};
}

TEST(SettingsLoader, ValidFileOverridesOnlyItsKeysAndSaysNothing) {
  const Loaded r = parse(
      "[desktop]\nopen_command = [\"/tmp/rec\", \"--x\"]\n"
      "[recognition]\nservice = \"openai\"\npause_s = 1\n"
      "[network]\ntimeout_s = 2.5\n"
      "[targets]\nview_count_video = \"https://www.localhost:1/watch?v=abc\"\n");
  EXPECT_EQ(r.console, "");
  const Settings defaults;
  EXPECT_EQ(r.settings.open_command, (std::vector<std::string>{"/tmp/rec", "--x"}));
  EXPECT_EQ(r.settings.recognition_service, "openai");
  EXPECT_DOUBLE_EQ(r.settings.recognition_pause_s, 1.0);  // an integer is a number too
  EXPECT_DOUBLE_EQ(r.settings.timeout_s, 2.5);
  EXPECT_EQ(r.settings.targets.view_count_video, "https://www.localhost:1/watch?v=abc");
  EXPECT_EQ(r.settings.suspend_command, defaults.suspend_command);
  EXPECT_EQ(r.settings.voice, defaults.voice);
  EXPECT_EQ(r.settings.targets.radio, defaults.targets.radio);
}

// Each bad file gives exactly one console line and keeps the default of
// the value concerned.
TEST(SettingsLoader, EachProblemGivesOneLineAndKeepsTheDefault) {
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
      {"[web]\nfoo = 1\n", "meru.toml:2:7: unknown setting web.foo is ignored"},
      {"voice = \"zh\"\n", "meru.toml:1:9: unknown setting voice is ignored"},
  };
  const Settings defaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Loaded r = parse(c.text);
    EXPECT_EQ(r.console, std::string(c.line) + "\n");
    EXPECT_EQ(r.settings.timeout_s, defaults.timeout_s);
    EXPECT_EQ(r.settings.open_command, defaults.open_command);
  }
}

TEST(SettingsLoader, FileThatDoesNotParseNamesLineAndColumnAndKeepsAllDefaults) {
  const Loaded r = parse("[speech]\nvoice = \"zh\"\n[network\ntimeout_s = 1\n");
  EXPECT_EQ(r.console.rfind("meru.toml:3:", 0), 0u) << r.console;
  EXPECT_NE(r.console.find("; using the built-in settings\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find('\n'), r.console.size() - 1) << "one line: " << r.console;
  EXPECT_EQ(r.settings.voice, Settings{}.voice);
}

TEST(SettingsLoader, ApiKeyIsStoredButNeverEchoed) {
  const Loaded ok = parse("[recognition]\napi_key = \"sk-live-0123\"\nmodel = 5\n");
  EXPECT_EQ(ok.settings.recognition_api_key, "sk-live-0123");
  EXPECT_EQ(ok.console.find("sk-live"), std::string::npos) << ok.console;
  // Broken values are never quoted back, whatever the parser's message
  // holds: a key written without quotes, or one the line breaks off.
  for (const char* text : {"[recognition]\napi_key = \"sk-live-0123\n",
                           "[recognition]\napi_key = 123456789012345678901234567890\n",
                           "[recognition]\napi_key = sk-live-0123\n"}) {
    const Loaded broken = parse(text);
    EXPECT_NE(broken.console.find("meru.toml:2:"), std::string::npos) << broken.console;
    EXPECT_EQ(broken.console.find("sk-live"), std::string::npos) << broken.console;
    EXPECT_EQ(broken.console.find("12345678901234"), std::string::npos) << broken.console;
  }
}

TEST(SettingsLoader, MissingFileMeansDefaultsAndSilence) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "meru-settings-none/meru.toml").string();
  testing::internal::CaptureStdout();
  const Settings s = load_settings(missing);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(s.targets.view_count_video, Settings{}.targets.view_count_video);
}

}  // namespace
