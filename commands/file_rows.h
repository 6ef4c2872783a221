#pragma once
// One row of a commands file read and checked, before it is merged: its
// trigger, its steps, and a problem line for each mistake in it.
#include <toml++/toml.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/tables.h"

// "FILE:LINE:COL: ", the start of every problem line.
std::string problem_position(const std::string& source, const toml::source_region& r);

// Collects the problems of one file, each with its position.
struct Problems {
  const std::string& source;
  std::vector<std::string>& lines;
  void add(const toml::node& at, const std::string& what) const;
};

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

const char* kind_name(FileRow::Kind k);

// The steps written at `node` (an array of step strings), or nothing with a
// problem reported ("...; the row is skipped").
std::optional<std::vector<Step>> read_step_list(const toml::node& node, const Problems& p);

// The row `node` of the table [[`table_name`]], or nothing with a problem
// reported.
std::optional<FileRow> read_row(FileRow::Kind kind, std::string_view table_name,
                                const toml::node& node, const Problems& p);
