// The nesting bound checked before the TOML library parses a file.
#include "base/toml_depth.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace {

// Zero or a negative n gives an empty string, which is how dotted(1) comes out as a plain "a".
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The pieces one after the other (GCC 12 warns wrongly on "text" + string).
std::string cat(std::initializer_list<std::string> pieces) {
  std::string out;
  for (const std::string& p : pieces) out += p;
  return out;
}

// `n` parts of one dotted key: a.a.a…a
std::string dotted(int n) { return cat({"a", repeat(".a", n - 1)}); }

TEST(TomlDepth, FindsTheFirstPlaceNestedBeyondTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    // Line and column, both counted from 1, of the first place too deep; nullopt when the text
    // stays within the limit.
    std::optional<TextPosition> at;
  };
  // In a dotted key, dot k stands at column 2k, so the dot before part 129 is at 256. One opening
  // bracket moves it to 257. An array of tables adds a level of its own: with "[[" in front, the
  // last dot of 128 parts, 2 + 254 = 256, is already too deep. A table's parts count towards its
  // keys, 64 + 65 = 129, until the next header replaces them. The 129th array bracket follows "x =
  // " at 4 + 129 = 133.
  const Case cases[] = {
      {"a settings file",
       "[recognition]\nservice = \"local\" # a.b.c\npause_s = 0.8\n"
       "[desktop]\nopen_command = [\"xdg-open\", \"--x.y\"]\n",
       std::nullopt},
      {"a commands file", "[[phrase]]\nphrases = [\"a.b\"]\nsteps = [\"say x.y\"]\n", std::nullopt},
      {"a key of 128 parts", cat({dotted(128), " = 1\n"}), std::nullopt},
      {"a key of 129 parts", cat({dotted(129), " = 1\n"}), TextPosition{1, 256}},
      {"a table name of 129 parts", cat({"x = 1\n[", dotted(129), "]\n"}), TextPosition{2, 257}},
      {"an array of tables one level in", cat({"[[", dotted(128), "]]\n"}), TextPosition{1, 256}},
      {"a table and a key adding up", cat({"[", dotted(64), "]\n", dotted(65), " = 1\n"}),
       TextPosition{2, 128}},
      {"the same apart", cat({"[", dotted(64), "]\n[b]\n", dotted(65), " = 1\n"}), std::nullopt},
      {"quoted parts hide no dots", cat({"\"", dotted(500), "\" = '", dotted(500), "'\n"}),
       std::nullopt},
      {"a multi-line string", cat({"s = \"\"\"\n", dotted(500), " = 1\n\\\"\"\"\"\"\"\nt = 1\n"}),
       std::nullopt},
      {"comments", cat({"# ", dotted(500), "\n"}), std::nullopt},
      {"many numbers on one line", cat({"x = [", repeat("1.5, ", 500), "2.5]\n"}), std::nullopt},
      {"nested arrays", cat({"x = ", repeat("[", 129), repeat("]", 129), "\n"}),
       TextPosition{1, 133}},
      {"nested inline tables", cat({"x = ", repeat("{a = ", 128), "1", repeat("}", 128), "\n"}),
       TextPosition{1, 5 + 127 * 5 + 1}},
      {"dotted keys in an inline table", cat({"x = {", dotted(128), " = 1}\n"}),
       TextPosition{1, 259}},
      {"80 KB of one key", cat({dotted(40000), " = 1\n"}), TextPosition{1, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TextPosition> got = toml_too_deep(c.text);
    // Ends the test on a mismatch, so c.at is known to hold a value wherever got does below.
    ASSERT_EQ(got.has_value(), c.at.has_value());
    if (got) {
      EXPECT_EQ(got->line, c.at->line);
      EXPECT_EQ(got->column, c.at->column);
    }
  }
}

}  // namespace
