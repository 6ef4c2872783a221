// Reading a commands file: each row checked, with one problem line for
// each mistake, and the rows merged onto the tables below them. Longer than
// most files here because the file format is one piece: the checks of every
// field and the merge rules read best side by side.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/small_file.h"
#include "commands/tables.h"

namespace {

// A commands file larger than this is not a hand-written table.
constexpr std::size_t kMaxCommandsFileBytes = 1 << 20;

std::string where(const std::string& source, const toml::source_region& r) {
  return source + ":" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column) + ": ";
}

// Collects the problems of one file, each with its position.
struct Problems {
  const std::string& source;
  std::vector<std::string>& lines;
  void add(const toml::node& at, const std::string& what) const {
    lines.push_back(where(source, at.source()) + what);
  }
};

// The fields each kind of row may have.
bool known_field(std::string_view table, std::string_view field) {
  if (field == "steps" || field == "remove") return true;
  if (table == "key") return field == "key";
  if (table == "phrase") return field == "phrases" || field == "match";
  return field == "token";
}

// The row's steps, or nothing with a problem reported.
std::optional<std::vector<Step>> read_steps(const toml::table& row, const Problems& p) {
  const toml::node* node = row.get("steps");
  if (!node) {
    p.add(row, "the row has no steps (write steps = [...] or remove = true); the row is skipped");
    return std::nullopt;
  }
  const toml::array* arr = node->as_array();
  if (!arr) {
    p.add(*node, "steps must be an array of strings; the row is skipped");
    return std::nullopt;
  }
  std::vector<Step> steps;
  for (const toml::node& item : *arr) {
    const std::optional<std::string> text = item.value<std::string>();
    if (!text || !item.is_string()) {
      p.add(item, "a step must be a string such as \"say 好的\"; the row is skipped");
      return std::nullopt;
    }
    Step step;
    std::string error;
    if (!parse_step(*text, step, error)) {
      p.add(item, error + "; the row is skipped");
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// One row of the file as read, before merging: its trigger and steps.
struct FileRow {
  enum Kind { Key, Phrase, Button } kind;
  const toml::table* at;
  bool remove = false;
  KeyRow key;
  PhraseRow phrase;
  ButtonRow button;
  std::vector<Step>& steps() {
    return kind == Key ? key.steps : kind == Phrase ? phrase.steps : button.steps;
  }
};

// The string field `name` of the row, or nothing with a problem reported.
std::optional<std::string> text_field(const toml::table& row, const char* name, const Problems& p) {
  const toml::node* node = row.get(name);
  if (!node) {
    p.add(row, std::string("the row has no ") + name + "; the row is skipped");
    return std::nullopt;
  }
  if (!node->is_string()) {
    p.add(*node, std::string(name) + " must be a string; the row is skipped");
    return std::nullopt;
  }
  return *node->value<std::string>();
}

bool read_trigger(FileRow& r, const toml::table& row, const Problems& p) {
  switch (r.kind) {
    case FileRow::Key: {
      const auto name = text_field(row, "key", p);
      if (!name) return false;
      std::string lower = *name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      r.key.key = key_from_name(lower);
      if (r.key.key == SDLK_UNKNOWN) {
        p.add(*row.get("key"), "unknown key name \"" + *name + "\"; the row is skipped");
        return false;
      }
      r.key.name = lower;
      return true;
    }
    case FileRow::Phrase: {
      const toml::node* node = row.get("phrases");
      const toml::array* arr = node ? node->as_array() : nullptr;
      if (!arr || arr->empty()) {
        p.add(node ? *node : static_cast<const toml::node&>(row),
              "phrases must be a non-empty array of strings; the row is skipped");
        return false;
      }
      for (const toml::node& item : *arr) {
        if (!item.is_string() || item.value<std::string>()->empty()) {
          p.add(item, "a phrase must be a non-empty string; the row is skipped");
          return false;
        }
        r.phrase.phrases.push_back(*item.value<std::string>());
      }
      if (const toml::node* match = row.get("match")) {
        const std::optional<std::string> how = match->value<std::string>();
        if (!match->is_string() || (*how != "exact" && *how != "contains")) {
          p.add(*match, "match must be \"exact\" or \"contains\"; the row is skipped");
          return false;
        }
        r.phrase.contains = *how == "contains";
      }
      return true;
    }
    case FileRow::Button: {
      const auto token = text_field(row, "token", p);
      if (!token) return false;
      if (token->empty()) {
        p.add(*row.get("token"), "token must not be empty; the row is skipped");
        return false;
      }
      r.button.token = *token;
      return true;
    }
  }
  return false;
}

std::optional<FileRow> read_row(FileRow::Kind kind, std::string_view table_name,
                                const toml::node& node, const Problems& p) {
  const toml::table* row = node.as_table();
  if (!row) {
    p.add(node, "each [[" + std::string(table_name) + "]] entry must be a table; it is skipped");
    return std::nullopt;
  }
  for (const auto& [field, value] : *row)
    if (!known_field(table_name, field.str())) {
      p.add(value, "unknown field " + std::string(field.str()) + " in a " +
                       std::string(table_name) + " row; the row is skipped");
      return std::nullopt;
    }
  FileRow r{kind, row, false, {}, {}, {}};
  if (!read_trigger(r, *row, p)) return std::nullopt;
  if (const toml::node* remove = row->get("remove")) {
    if (!remove->is_boolean()) {
      p.add(*remove, "remove must be true or false; the row is skipped");
      return std::nullopt;
    }
    r.remove = *remove->value<bool>();
  }
  if (r.remove) {
    if (row->get("steps")) {
      p.add(*row->get("steps"), "a row with remove = true has no steps; the row is skipped");
      return std::nullopt;
    }
    return r;
  }
  std::optional<std::vector<Step>> steps = read_steps(*row, p);
  if (!steps) return std::nullopt;
  r.steps() = std::move(*steps);
  return r;
}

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

const char* kind_name(FileRow::Kind k) {
  return k == FileRow::Key ? "key" : k == FileRow::Phrase ? "phrase" : "button";
}

}  // namespace

namespace {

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
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& err) {
    out.parsed = false;
    out.problems.push_back(where(source, err.source()) + std::string(err.description()));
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
      bool twice = false;
      switch (kind) {
        case FileRow::Key:
          for (const KeyRow& k : seen.keys) twice |= same_trigger(k, r->key);
          break;
        case FileRow::Phrase:
          for (const PhraseRow& k : seen.phrases) twice |= same_trigger(k, r->phrase);
          break;
        case FileRow::Button:
          for (const ButtonRow& k : seen.buttons) twice |= same_trigger(k, r->button);
          break;
      }
      if (twice && repeats == Repeats::Refused) {
        p.add(*r->at, std::string("this ") + kind_name(kind) +
                          " trigger has a row earlier in the file; the row is skipped");
        continue;
      }
      switch (kind) {
        case FileRow::Key:
          seen.keys.push_back(r->key);
          merge_row(out.tables.keys, built_in_keys, std::move(r->key), r->remove, *r->at, p);
          break;
        case FileRow::Phrase:
          seen.phrases.push_back(r->phrase);
          merge_row(out.tables.phrases, built_in_phrases, std::move(r->phrase), r->remove, *r->at,
                    p);
          break;
        case FileRow::Button:
          seen.buttons.push_back(r->button);
          merge_row(out.tables.buttons, built_in_buttons, std::move(r->button), r->remove, *r->at,
                    p);
          break;
      }
    }
  }
  sort_by_position(out.problems, source);
  return out;
}

CommandsLoad load_commands_file(const std::string& path) {
  const CommandTables base = built_in_commands();
  const SmallFile file = read_small_file(path, kMaxCommandsFileBytes);
  if (file.missing) return {base, {}, true, false};
  if (!file.status) return {base, {file.status.message}, false, true};
  return merge_commands(base, file.bytes, path);
}
