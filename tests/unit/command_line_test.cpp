// Reading the program's arguments: each flag, --check with and without its
// FILE, and the first wrong argument named in the usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

// Each case names only the fields it expects set; the others keep their
// defaults, which is the point. GCC warns about that all the same.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Takes the arguments without the program's name, as the cases list them, and copies each C string
// into a std::string. An empty list gives an empty vector, the "no arguments" case. A null pointer
// in the list would be undefined behaviour.
CommandLine parse(const std::vector<const char*>& args) {
  return parse_command_line(std::vector<std::string>(args.begin(), args.end()));
}

// One row of the table below. The designated initializers of `want` must follow the order in which
// CommandLine declares its fields, not the order of the arguments: "--check --home" is written
// {.home = true, .check = true}, and the other order is an error in C++.
struct ArgsCase {
  const char* name;
  std::vector<const char*> args;
  CommandLine want;
};

// The fields are compared even when a usage error is expected, so the cases also fix what an error
// leaves set: "--home -x --nope" still has home true, and its message names "-x", not "--nope".
TEST(CommandLine, ReadsEachFlagAndNothingElse) {
  // The same message serves for a word that a flag refuses, such as "yes" after --autostart or
  // "Ann" after --phones. The std::string around `arg` is needed because two C strings cannot be
  // joined with +.
  auto unknown = [](const char* arg) { return "meru：不認得的參數「" + std::string(arg) + "」"; };
  // Expected when the clashing flags are among these three. With --get-model in the clash the
  // expected text lists four flags, so that case spells out its own.
  const char* const only_one = "meru：--check、--print-default-commands 和 --version 只能給一個";
  // What follows a flag decides who owns the next word. After --check, "-x.toml" is the FILE but
  // "--home" is a flag of its own; after "--phones forget" even "--home" is taken as the name.
  const ArgsCase cases[] = {
      {"no arguments", {}, {}},
      {"--home", {"--home"}, {.home = true}},
      {"--version", {"--version"}, {.version = true}},
      {"--print-default-commands", {"--print-default-commands"}, {.print_default_commands = true}},
      {"--check alone", {"--check"}, {.check = true}},
      {"--check FILE",
       {"--check", "my commands.toml"},
       {.check = true, .check_file = "my commands.toml"}},
      {"--check then a flag: no FILE", {"--check", "--home"}, {.home = true, .check = true}},
      {"--home --check FILE",
       {"--home", "--check", "a.toml"},
       {.home = true, .check = true, .check_file = "a.toml"}},
      {"a FILE may start with one dash",
       {"--check", "-x.toml"},
       {.check = true, .check_file = "-x.toml"}},
      {"unknown flag", {"--homes"}, {.usage_error = unknown("--homes")}},
      {"a stray word", {"bg1.JPG"}, {.usage_error = unknown("bg1.JPG")}},
      {"a second FILE after --check FILE",
       {"--check", "a.toml", "b.toml"},
       {.check = true, .check_file = "a.toml", .usage_error = unknown("b.toml")}},
      {"the first wrong argument is named",
       {"--home", "-x", "--nope"},
       {.home = true, .usage_error = unknown("-x")}},
      {"--get-model alone", {"--get-model"}, {.get_model = true}},
      {"--get-model SIZE", {"--get-model", "small"}, {.get_model = true, .model_size = "small"}},
      {"--get-model then a flag: no SIZE",
       {"--get-model", "--home"},
       {.home = true, .get_model = true}},
      {"--get-model with a size it does not know",
       {"--get-model", "huge"},
       {.get_model = true,
        .model_size = "huge",
        .usage_error = "meru：--get-model 只接 tiny、base 或 small，不接「huge」"}},
      {"--get-model with another flag that ends the program",
       {"--get-model", "--version"},
       {.version = true,
        .get_model = true,
        .usage_error =
            "meru：--check、--print-default-commands、--version 和 --get-model 只能給一個"}},
      {"-h", {"-h"}, {.help = true}},
      {"--help wins over the other flags",
       {"--version", "--check", "--help"},
       {.version = true, .check = true, .help = true}},
      {"but not over a wrong argument",
       {"--help", "--nope"},
       {.help = true, .usage_error = unknown("--nope")}},
      {"two flags that end the program",
       {"--check", "--version"},
       {.version = true, .check = true, .usage_error = only_one}},
      {"--print-default-commands --check FILE",
       {"--print-default-commands", "--check", "a.toml"},
       {.check = true,
        .check_file = "a.toml",
        .print_default_commands = true,
        .usage_error = only_one}},
      {"--autostart alone asks", {"--autostart"}, {.autostart = true}},
      {"--autostart on",
       {"--home", "--autostart", "on"},
       {.home = true, .autostart = true, .autostart_request = AutostartRequest::on}},
      {"--autostart off",
       {"--autostart", "off"},
       {.autostart = true, .autostart_request = AutostartRequest::off}},
      {"--autostart takes only on or off",
       {"--autostart", "yes"},
       {.autostart = true, .usage_error = unknown("yes")}},
      {"--autostart with another ending flag",
       {"--autostart", "--version"},
       {.version = true,
        .autostart = true,
        .usage_error = "meru：--autostart 只能和 --home 一起用"}},
      {"--phones lists", {"--phones"}, {.phones = true}},
      {"--phones forget NAME",
       {"--home", "--phones", "forget", "小明的 iPhone"},
       {.home = true, .phones = true, .phone_to_forget = "小明的 iPhone"}},
      {"--phones forget all",
       {"--phones", "forget", "all"},
       {.phones = true, .phone_to_forget = "all"}},
      {"a phone's name may look like a flag",
       {"--phones", "forget", "--home"},
       {.phones = true, .phone_to_forget = "--home"}},
      {"--phones forget without a name",
       {"--phones", "forget"},
       {.phones = true, .usage_error = "meru：--phones forget 要接手機的名稱或 all"}},
      {"--phones forget with an empty name",
       {"--phones", "forget", ""},
       {.phones = true, .usage_error = "meru：--phones forget 要接手機的名稱或 all"}},
      {"--phones takes nothing but forget",
       {"--phones", "Ann"},
       {.phones = true, .usage_error = unknown("Ann")}},
      {"--phones with another flag that ends the program",
       {"--phones", "--list-audio"},
       {.list_audio = true, .phones = true, .usage_error = "meru：--phones 只能和 --home 一起用"}},
      {"a FILE for a flag that takes none",
       {"--version", "x"},
       {.version = true, .usage_error = unknown("x")}},
  };
  for (const ArgsCase& c : cases) {
    // Every row fails at the same source lines, so the row's name is added to each failure until
    // this pass of the loop ends.
    SCOPED_TRACE(c.name);
    const CommandLine got = parse(c.args);
    // EXPECT rather than ASSERT lets one run report every wrong field of every row. A field added
    // to CommandLine needs its own line here, or no row checks it.
    EXPECT_EQ(got.home, c.want.home);
    EXPECT_EQ(got.version, c.want.version);
    EXPECT_EQ(got.check, c.want.check);
    // For "--check --home" this must still be the default, which catches a parser that swallows
    // the next flag as a FILE.
    EXPECT_EQ(got.check_file, c.want.check_file);
    EXPECT_EQ(got.print_default_commands, c.want.print_default_commands);
    EXPECT_EQ(got.get_model, c.want.get_model);
    // A refused size is kept: "huge" is expected here together with the usage error.
    EXPECT_EQ(got.model_size, c.want.model_size);
    EXPECT_EQ(got.help, c.want.help);
    EXPECT_EQ(got.autostart, c.want.autostart);
    // Stays at its default both for --autostart alone and for the refused "yes".
    EXPECT_EQ(got.autostart_request, c.want.autostart_request);
    EXPECT_EQ(got.list_audio, c.want.list_audio);
    EXPECT_EQ(got.phones, c.want.phones);
    EXPECT_EQ(got.phone_to_forget, c.want.phone_to_forget);
    // Rows that name no error expect the default here, so an unexpected complaint fails them too.
    // That is how "--version --check --help" shows that help suppresses the clash which "--check
    // --version" reports.
    EXPECT_EQ(got.usage_error, c.want.usage_error);
  }
}

}  // namespace
