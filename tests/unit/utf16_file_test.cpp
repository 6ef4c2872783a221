// Files saved as UTF-16 (Windows PowerShell 5.1's `>` writes UTF-16 LE with
// a byte-order mark): commands.toml and meru.toml read as the same text in
// UTF-8 reads, and UTF-16 that does not decode says to save as UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/utf8.h"
#include "commands/tables.h"
#include "core/settings.h"
#include "support/temp_dir.h"

namespace {

// `text` (UTF-8) as UTF-16 with its byte-order mark.
std::string utf16(const std::string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  const auto put = [&](char32_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  };
  for (char32_t cp : utf8_code_points(text)) {
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TextFileAsUtf8, Utf16WithItsMarkIsConvertedAndAnythingElseStays) {
  const std::string text = "[[key]]\r\nkey = \"d\"\r\nsteps = [\"say 好的 😀\"]\r\n";
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
    std::string want;  // the text, or a part of the error
  } cases[] = {
      {"UTF-16 LE", utf16(text, true), true, text},
      {"UTF-16 BE", utf16(text, false), true, text},
      {"UTF-8 stays", text, true, text},
      {"UTF-8 with its mark stays", "\xEF\xBB\xBF" + text, true, "\xEF\xBB\xBF" + text},
      {"only the mark", "\xFF\xFE", true, ""},
      {"an odd byte count", utf16(text, true) + "x", false, "ends inside a character"},
      {"a lone low surrogate", std::string("\xFF\xFE\x00\xDC", 4), false,
       "unpaired surrogate at byte 2"},
      {"a high surrogate at the end",
       std::string("\xFF\xFE"
                   "a\x00\x3D\xD8",
                   6),
       false, "unpaired surrogate at byte 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, error;
    ASSERT_EQ(text_file_as_utf8(c.bytes, out, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(out, c.want);
    } else {
      EXPECT_NE(error.find(c.want), std::string::npos) << error;
      EXPECT_NE(error.find("save the file as UTF-8"), std::string::npos) << error;
    }
  }
}

TEST(TextFileAsUtf8, AUtf16CommandsFileLoadsAsItsUtf8Self) {
  const TempDir tmp("meru-utf16");
  const std::string text =
      std::string(default_commands_text()) + "\n[[key]]\nkey = \"d\"\nsteps = [\"say 好的\"]\n";
  write(tmp.file("utf8.toml"), text);
  write(tmp.file("utf16.toml"), utf16(text, true));
  const CommandsLoad want = load_commands_file(tmp.file("utf8.toml"));
  const CommandsLoad got = load_commands_file(tmp.file("utf16.toml"));
  ASSERT_TRUE(got.parsed);
  EXPECT_EQ(got.problems.size(), want.problems.size());
  EXPECT_EQ(describe_tables(got.tables), describe_tables(want.tables));

  write(tmp.file("cut.toml"), utf16(text, true) + "x");
  const CommandsLoad cut = load_commands_file(tmp.file("cut.toml"));
  EXPECT_FALSE(cut.parsed);
  ASSERT_EQ(cut.problems.size(), 1u);
  EXPECT_EQ(cut.problems[0], tmp.file("cut.toml") +
                                 ": UTF-16 text that ends inside a character; save the file as "
                                 "UTF-8");
}

TEST(TextFileAsUtf8, AUtf16SettingsFileGivesItsValues) {
  const TempDir tmp("meru-utf16");
  write(tmp.file("meru.toml"), utf16("[help]\nline_id = \"台北-1\"\n", false));
  SettingsProblems problems;
  const Settings s = load_settings(tmp.file("meru.toml"), &problems);
  EXPECT_EQ(s.line_id, "台北-1");
  EXPECT_EQ(problems.count, 0u) << problems.first;
}

}  // namespace
