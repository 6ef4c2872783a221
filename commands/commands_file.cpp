// Reading a commands file: its rows (read and checked in
// commands/file_rows) merged onto the tables below them.
#include <algorithm>
#include <cstdio>

#include "base/console_text.h"
#include "base/small_file.h"
#include "base/toml_depth.h"
#include "commands/file_rows.h"

namespace {

// A commands file larger than this is not a hand-written table.
constexpr std::size_t kMaxCommandsFileBytes = 1 << 20;

bool same_trigger(const KeyRow& a, const KeyRow& b) { return a.key == b.key; }
bool same_trigger(const ButtonRow& a, const ButtonRow& b) { return a.token == b.token; }
bool same_trigger(const PhraseRow& a, const PhraseRow& b) {
  for (const std::string& x : a.phrases)
    if (std::find(b.phrases.begin(), b.phrases.end(), x) != b.phrases.end()) return true;
  return false;
}

// Puts one file row into `rows` (which started as the built-in rows, of
// which there are `built_in`): replaces, removes or adds.
template <class Row>
void merge_row(std::vector<Row>& rows, std::size_t& built_in, Row row, bool remove,
               const toml::table& at, const Problems& p) {
  bool placed = false;
  bool found = false;
  for (std::size_t i = 0; i < built_in;) {
    if (!same_trigger(rows[i], row)) {
      ++i;
      continue;
    }
    found = true;
    if (!remove && !placed) {
      rows[i] = row;
      placed = true;
      ++i;
    } else {
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
      --built_in;
    }
  }
  if (remove) {
    if (!found) p.add(at, "remove = true, but no built-in row has this trigger; nothing removed");
    return;
  }
  if (!placed) rows.push_back(std::move(row));
}

// Problems in the order of the file (TOML tables are visited by name).
void sort_by_position(std::vector<std::string>& problems, const std::string& source) {
  auto position = [&](const std::string& p) {
    unsigned long line = 0, column = 0;
    std::sscanf(p.c_str() + source.size(), ":%lu:%lu", &line, &column);
    return std::pair{line, column};
  };
  std::stable_sort(
      problems.begin(), problems.end(),
      [&](const std::string& a, const std::string& b) { return position(a) < position(b); });
}

}  // namespace

std::string_view default_commands_text();  // generated from default_commands.toml

CommandTables built_in_commands() {
  // The built-in file may give a trigger two rows (the C key has two, and
  // both run); a user's file may not, since its rows replace others.
  return merge_commands(CommandTables{}, default_commands_text(), "default_commands.toml",
                        Repeats::Allowed)
      .tables;
}

CommandsLoad merge_commands(const CommandTables& base, std::string_view text,
                            const std::string& source, Repeats repeats) {
  CommandsLoad out;
  out.tables = base;
  // The library would overflow the stack on such a file.
  if (const std::optional<TextPosition> deep = toml_too_deep(text)) {
    out.parsed = false;
    out.problems.push_back(toml_too_deep_text(source, *deep));
    return out;
  }
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& err) {
    out.parsed = false;
    // The parser quotes the file in its description, line breaks included.
    out.problems.push_back(problem_position(source, err.source()) +
                           visible_text(err.description()));
    return out;
  }
  const Problems p{source, out.problems};
  std::size_t built_in_keys = base.keys.size();
  std::size_t built_in_phrases = base.phrases.size();
  std::size_t built_in_buttons = base.buttons.size();
  // The file's own rows so far, to find a trigger written twice.
  CommandTables seen;

  for (const auto& [name, node] : root) {
    FileRow::Kind kind;
    if (name == "key")
      kind = FileRow::Key;
    else if (name == "phrase")
      kind = FileRow::Phrase;
    else if (name == "button")
      kind = FileRow::Button;
    else {
      p.add(node, "unknown table " + std::string(name.str()) +
                      " (the tables are [[key]], [[phrase]] and [[button]]); it is skipped");
      continue;
    }
    const toml::array* rows = node.as_array();
    if (!rows) {
      p.add(node, std::string(name.str()) + " must be written [[" + std::string(name.str()) +
                      "]]; it is skipped");
      continue;
    }
    for (const toml::node& entry : *rows) {
      std::optional<FileRow> r = read_row(kind, name.str(), entry, p);
      if (!r) continue;
      // Refuses a trigger the file wrote before (where refused), else merges.
      auto place = [&](auto& seen_rows, auto& rows, std::size_t& built_in, auto row) {
        const bool twice = std::any_of(seen_rows.begin(), seen_rows.end(),
                                       [&](const auto& s) { return same_trigger(s, row); });
        if (twice && repeats == Repeats::Refused) {
          p.add(*r->at, std::string("this ") + kind_name(kind) +
                            " trigger has a row earlier in the file; the row is skipped");
          return;
        }
        seen_rows.push_back(row);
        merge_row(rows, built_in, std::move(row), r->remove, *r->at, p);
      };
      switch (kind) {
        case FileRow::Key:
          place(seen.keys, out.tables.keys, built_in_keys, std::move(r->key));
          break;
        case FileRow::Phrase:
          place(seen.phrases, out.tables.phrases, built_in_phrases, std::move(r->phrase));
          break;
        case FileRow::Button:
          place(seen.buttons, out.tables.buttons, built_in_buttons, std::move(r->button));
          break;
      }
    }
  }
  sort_by_position(out.problems, source);
  return out;
}

CommandsLoad load_commands_file(const std::string& path) {
  const CommandTables base = built_in_commands();
  const SmallFile file = read_small_file(path, kMaxCommandsFileBytes, FileRules{.owned = true});
  if (file.missing) return {base, {}, true, false};
  if (!file.status) return {base, {file.status.message}, false, true};
  return merge_commands(base, file.bytes, path);
}
