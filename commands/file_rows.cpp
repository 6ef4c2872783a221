#include "commands/file_rows.h"

#include <algorithm>

#include "base/console_text.h"
#include "match/mandarin_sound.h"

std::string problem_position(const std::string& source, const toml::source_region& r) {
  return source + ":" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column) + ": ";
}

// Const and yet appending: lines is a reference to the caller's vector, so that vector and source
// must outlive this object.
void Problems::add(const toml::node& at, const std::string& what) const {
  // What the file wrote is quoted in some problems: one line, always.
  lines.push_back(problem_position(source, at.source()) + visible_text(what));
}

const char* kind_name(FileRow::Kind k) {
  return k == FileRow::Key ? "key" : k == FileRow::Phrase ? "phrase" : "button";
}

namespace {

// Rows with more phrases than this get their sounds when matched, not at load.
constexpr std::size_t kPhrasesReadAtLoad = 64;

// The fields each kind of row may have.
bool known_field(std::string_view table, std::string_view field) {
  if (field == "steps" || field == "remove") return true;
  // Names other than key and phrase are checked as button rows, so the table name passed in must
  // agree with the row's kind.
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
  return read_step_list(*node, p);
}

}  // namespace

std::optional<std::vector<Step>> read_step_list(const toml::node& node, const Problems& p) {
  const toml::array* arr = node.as_array();
  if (!arr) {
    p.add(node, "steps must be an array of strings; the row is skipped");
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

namespace {

// The string field `name` of the row, or nothing with a problem reported.
std::optional<std::string> text_field(const toml::table& row, const char* name, const Problems& p) {
  // An empty string counts as present here; callers that can't use one must test for it.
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

// On false, r may be partly filled and must be discarded, as read_row does.
bool read_trigger(FileRow& r, const toml::table& row, const Problems& p) {
  switch (r.kind) {
    case FileRow::Key: {
      const auto name = text_field(row, "key", p);
      if (!name) return false;
      std::string lower = *name;
      // "F1" and "f1" become the same name. Taking unsigned char matters because tolower is
      // undefined for negative values other than EOF, which bytes of non-ASCII text can be where
      // char is signed.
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
      // A missing field and a value of another type both end up as null here, so one test covers
      // them and the empty array.
      const toml::array* arr = node ? node->as_array() : nullptr;
      if (!arr || arr->empty()) {
        p.add(node ? *node : static_cast<const toml::node&>(row),
              "phrases must be a non-empty array of strings; the row is skipped");
        return false;
      }
      // Sounds are kept by phrase index or not at all: 64 phrases get 64 entries, 65 get none.
      r.phrase.phrases.reserve(arr->size());
      for (const toml::node& item : *arr) {
        const toml::value<std::string>* phrase = item.as_string();
        if (!phrase || phrase->get().empty()) {
          p.add(item, "a phrase must be a non-empty string; the row is skipped");
          return false;
        }
        r.phrase.phrases.push_back(phrase->get());
      }
      // A real row lists a handful of ways to say one command; reading each
      // phrase's sounds once here makes every near match cheap. A row of
      // thousands (a generated or hostile file) is read only when a near
      // match needs it, so loading and every save stay quick.
      if (r.phrase.phrases.size() <= kPhrasesReadAtLoad)
        for (const std::string& phrase : r.phrase.phrases)
          r.phrase.sounds.push_back(sounds_of(phrase));
      if (const toml::node* match = row.get("match")) {
        const std::optional<std::string> how = match->value<std::string>();
        // The string test must come first: how may be empty for other types, and dereferencing it
        // then would be undefined.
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

}  // namespace

std::optional<FileRow> read_row(FileRow::Kind kind, std::string_view table_name,
                                const toml::node& node, const Problems& p) {
  const toml::table* row = node.as_table();
  if (!row) {
    p.add(node, "each [[" + std::string(table_name) + "]] entry must be a table; it is skipped");
    return std::nullopt;
  }
  // Runs before the other checks, so a misspelt "step" is reported as an unknown field, not as
  // missing steps.
  for (const auto& [field, value] : *row)
    if (!known_field(table_name, field.str())) {
      p.add(value, "unknown field " + std::string(field.str()) + " in a " +
                       std::string(table_name) + " row; the row is skipped");
      return std::nullopt;
    }
  // Values follow the declaration order of FileRow's members; a change there must be repeated
  // here.
  FileRow r{kind, row, false, {}, {}, {}};
  // Comes before remove is looked at, so a removing row needs a valid trigger too.
  if (!read_trigger(r, *row, p)) return std::nullopt;
  if (const toml::node* remove = row->get("remove")) {
    if (!remove->is_boolean()) {
      p.add(*remove, "remove must be true or false; the row is skipped");
      return std::nullopt;
    }
    r.remove = *remove->value<bool>();
  }
  // An explicit remove = false falls through and needs steps like an ordinary row.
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
