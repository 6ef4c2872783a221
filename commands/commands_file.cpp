// Reading a commands file: its rows (read and checked in
// commands/file_rows) merged onto the tables below them.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/console_text.h"
#include "base/small_file.h"
#include "base/toml_depth.h"
#include "base/utf8.h"
#include "commands/file_rows.h"

namespace {

// A commands file larger than this is not a hand-written table.
constexpr std::size_t kMaxCommandsFileBytes = 1 << 20;

// Every trigger of a row as text: the key's code (two names may give one
// key), the token, or each phrase. Keys' codes are kept in `store`, whose
// texts never move; the other views point into the row itself.
template <class F>
void for_each_trigger(const KeyRow& r, std::deque<std::string>& store, F f) {
  f(std::string_view(store.emplace_back(std::to_string(r.key))));
}
template <class F>
void for_each_trigger(const ButtonRow& r, std::deque<std::string>&, F f) {
  f(std::string_view(r.token));
}
template <class F>
void for_each_trigger(const PhraseRow& r, std::deque<std::string>&, F f) {
  for (const std::string& p : r.phrases) f(std::string_view(p));
}

// The triggers of a row as the parsed file holds them (views that last as
// long as the parsed file); a key's trigger is its code, kept in `store`.
std::vector<std::string_view> file_triggers(const FileRow& r, std::deque<std::string>& store) {
  switch (r.kind) {
    case FileRow::Key:
      return {store.emplace_back(std::to_string(r.key.key))};
    case FileRow::Button:
      return {r.at->get("token")->as_string()->get()};
    case FileRow::Phrase:
      break;
  }
  std::vector<std::string_view> out;
  for (const toml::node& item : *r.at->get("phrases")->as_array())
    out.push_back(item.as_string()->get());
  return out;
}

// Merges the rows of one table of a file onto the table below it in time
// linear in the rows and their triggers: the built-in rows' slots are found
// through a hash of their triggers instead of by comparing every pair.
template <class Row>
class TableMerge {
 public:
  explicit TableMerge(std::vector<Row>& rows) : rows_(rows), alive_(rows.size(), true) {
    for (std::size_t i = 0; i < rows_.size(); ++i) index(i);
  }

  // Whether the file wrote a row of one of these triggers before.
  bool written_before(const Row& row) {
    bool before = false;
    for_each_trigger(row, store_, [&](std::string_view t) { before = before || seen_.count(t); });
    return before;
  }
  // Remembers the triggers of a row of the file; the views must last as
  // long as this merge (they point into the parsed file).
  void remember(const std::vector<std::string_view>& triggers) {
    seen_.reserve(seen_.size() + triggers.size());
    seen_.insert(triggers.begin(), triggers.end());
  }

  // Puts one file row in place: it replaces the first built-in row that
  // shares a trigger with it (rows replaced earlier count as built-in ones
  // there) and the others go; `remove` takes them all away; a row of new
  // triggers goes after the built-in rows. False when no row shared one.
  bool place(Row row, bool remove) {
    std::vector<std::size_t> hits;
    for_each_trigger(row, store_, [&](std::string_view t) {
      if (auto it = slots_.find(t); it != slots_.end())
        hits.insert(hits.end(), it->second.begin(), it->second.end());
    });
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    if (hits.empty()) {
      if (!remove) added_.push_back(std::move(row));
      return false;
    }
    for (std::size_t slot : hits) unindex(slot);
    if (remove) {
      for (std::size_t slot : hits) alive_[slot] = false;
      return true;
    }
    rows_[hits.front()] = std::move(row);
    index(hits.front());
    for (std::size_t k = 1; k < hits.size(); ++k) alive_[hits[k]] = false;
    return true;
  }

  // The merged table: the built-in slots still held, then the new rows.
  void finish() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (alive_[i]) {
        if (kept != i) rows_[kept] = std::move(rows_[i]);
        ++kept;
      }
    rows_.resize(kept);
    for (Row& r : added_) rows_.push_back(std::move(r));
  }

 private:
  void index(std::size_t slot) {
    for_each_trigger(rows_[slot], store_, [&](std::string_view t) {
      std::vector<std::size_t>& at = slots_[t];
      if (at.empty() || at.back() != slot) at.push_back(slot);
    });
  }
  void unindex(std::size_t slot) {
    for_each_trigger(rows_[slot], store_, [&](std::string_view t) {
      auto it = slots_.find(t);
      if (it == slots_.end()) return;
      std::erase(it->second, slot);
      if (it->second.empty()) slots_.erase(it);
    });
  }

  std::vector<Row>& rows_;
  std::vector<bool> alive_;  // per built-in slot: still in the table
  std::vector<Row> added_;   // rows of new triggers, in file order
  std::unordered_map<std::string_view, std::vector<std::size_t>> slots_;  // trigger → slots
  std::unordered_set<std::string_view> seen_;  // triggers the file wrote so far
  std::deque<std::string> store_;
};

// The [hotkeys] table: each key a chord, each value its steps. A chord the
// tables below have already is replaced in place; a new one is added.
void merge_hotkeys(std::vector<HotkeyRow>& rows, const toml::node& node, const Problems& p) {
  const toml::table* table = node.as_table();
  if (!table) {
    p.add(node,
          "hotkeys must be written [hotkeys] with lines such as \"ctrl+alt+t\" = "
          "[\"tell_time\"]; it is skipped");
    return;
  }
  // The table's lines in the order of the file (TOML tables are kept by name).
  std::vector<std::pair<std::string_view, const toml::node*>> lines;
  for (const auto& [chord_text, value] : *table) lines.emplace_back(chord_text.str(), &value);
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    const toml::source_position &x = a.second->source().begin, &y = b.second->source().begin;
    return std::pair{x.line, x.column} < std::pair{y.line, y.column};
  });
  std::vector<HotkeyChord> written;  // the chords of this file so far
  for (const auto& [chord_text, at] : lines) {
    const toml::node& value = *at;
    HotkeyRow row;
    std::string error;
    if (!parse_hotkey_chord(chord_text, row.chord, error)) {
      p.add(value, error + "; the hotkey is skipped");
      continue;
    }
    std::optional<std::vector<Step>> steps = read_step_list(value, p);
    if (!steps) continue;
    row.steps = std::move(*steps);
    if (std::find(written.begin(), written.end(), row.chord) != written.end()) {
      p.add(value, "hotkey " + hotkey_chord_text(row.chord) +
                       " has a line earlier in the file; the hotkey is skipped");
      continue;
    }
    written.push_back(row.chord);
    const auto below = std::find_if(rows.begin(), rows.end(),
                                    [&](const HotkeyRow& r) { return r.chord == row.chord; });
    if (below != rows.end())
      *below = std::move(row);
    else
      rows.push_back(std::move(row));
  }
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
  // The built-in file obeys the rules of a user's file (one row a trigger),
  // so that printing it gives a file that checks clean and loads back to
  // exactly these tables.
  return merge_commands(CommandTables{}, default_commands_text(), "default_commands.toml").tables;
}

CommandsLoad merge_commands(const CommandTables& base, std::string_view text,
                            const std::string& source) {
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
  TableMerge<KeyRow> keys(out.tables.keys);
  TableMerge<PhraseRow> phrases(out.tables.phrases);
  TableMerge<ButtonRow> buttons(out.tables.buttons);
  std::deque<std::string> key_codes;  // the texts of file_triggers for keys

  for (const auto& [name, node] : root) {
    FileRow::Kind kind;
    if (name == "key")
      kind = FileRow::Key;
    else if (name == "phrase")
      kind = FileRow::Phrase;
    else if (name == "button")
      kind = FileRow::Button;
    else if (name == "hotkeys") {
      merge_hotkeys(out.tables.hotkeys, node, p);
      continue;
    } else {
      p.add(node, "unknown table " + std::string(name.str()) +
                      " (the tables are [[key]], [[phrase]], [[button]] and [hotkeys]); it is "
                      "skipped");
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
      // Refuses a trigger the file wrote before, else merges.
      auto place = [&](auto& table, auto row) {
        if (table.written_before(row)) {
          p.add(*r->at, std::string("this ") + kind_name(kind) +
                            " trigger has a row earlier in the file; the row is skipped");
          return;
        }
        table.remember(file_triggers(*r, key_codes));
        if (!table.place(std::move(row), r->remove) && r->remove)
          p.add(*r->at, "remove = true, but no built-in row has this trigger; nothing removed");
      };
      switch (kind) {
        case FileRow::Key:
          place(keys, std::move(r->key));
          break;
        case FileRow::Phrase:
          place(phrases, std::move(r->phrase));
          break;
        case FileRow::Button:
          place(buttons, std::move(r->button));
          break;
      }
    }
  }
  keys.finish();
  phrases.finish();
  buttons.finish();
  sort_by_position(out.problems, source);
  return out;
}

CommandsLoad load_commands_file(const std::string& path) {
  const CommandTables base = built_in_commands();
  const SmallFile file = read_small_file(path, kMaxCommandsFileBytes, FileRules{.owned = true});
  if (file.missing) return {base, {}, true, false};
  if (!file.status) return {base, {file.status.message}, false, true};
  std::string text, error;
  if (!text_file_as_utf8(file.bytes, text, error))
    return {base, {path + ": " + error}, false, true};
  return merge_commands(base, text, path);
}
