// The buttons the phone page offers are the button rows' tokens, each once,
// named by the verbs their rows run; a user's file that adds a second row
// for a token, or takes one away, changes them.
#include "commands/phone_presses.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/tables.h"

namespace {

TEST(PhoneButtons, OnePerTokenNamedByItsRowsVerbs) {
  const struct {
    const char* file;
    std::vector<std::pair<std::string, std::string>> some;  // token, label
    const char* absent;
  } cases[] = {
      {"", {{"G00", "報時"}, {"G07", "報日期"}, {"LED\\x01", "提示音、暫停、說話"}}, nullptr},
      {"[[button]]\ntoken = \"G00\"\nsteps = [\"say 早安\", \"chime\", \"say 午安\"]\n",
       {{"G00", "說話、提示音"}},
       nullptr},
      {"[[button]]\ntoken = \"G07\"\nremove = true\n", {{"G00", "報時"}}, "G07"},
  };
  for (const auto& c : cases) {
    const CommandsLoad load = merge_commands(built_in_commands(), c.file, "commands.toml");
    ASSERT_TRUE(load.problems.empty()) << load.problems.front();
    const std::vector<PhoneButton> buttons = phone_buttons(load.tables);
    for (const auto& [token, label] : c.some) {
      auto it = std::find_if(buttons.begin(), buttons.end(),
                             [&](const PhoneButton& b) { return b.token == token; });
      ASSERT_NE(it, buttons.end()) << token;
      EXPECT_EQ(it->label, label) << token;
    }
    for (std::size_t i = 0; i < buttons.size(); ++i)
      for (std::size_t j = i + 1; j < buttons.size(); ++j)
        EXPECT_NE(buttons[i].bytes, buttons[j].bytes) << buttons[i].token;
    if (c.absent) {
      for (const PhoneButton& b : buttons) EXPECT_NE(b.token, c.absent);
    }
  }
  // The exact bytes a press runs, as a receiver's chunk carries them.
  const std::vector<PhoneButton> built_in = phone_buttons(built_in_commands());
  auto led = std::find_if(built_in.begin(), built_in.end(),
                          [](const PhoneButton& b) { return b.token == "LED\\x01"; });
  ASSERT_NE(led, built_in.end());
  EXPECT_EQ(led->bytes, std::string("LED\x01"));
}

}  // namespace
