#include "base/toml_depth.h"

#include <vector>

namespace {

// One pass over the text with an explicit stack, so that the scan itself
// never recurses.
class DepthScan {
 public:
  DepthScan(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

  std::optional<TextPosition> run() {
    while (at_ < text_.size() && !found_) {
      if (open_.empty())
        statement();
      else
        value_part();
    }
    return found_;
  }

 private:
  struct Open {
    char kind;          // '[' an array, '{' an inline table
    std::size_t depth;  // the depth of what it holds
  };

  char peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  void advance() {
    if (text_[at_] == '\n') {
      ++line_;
      line_start_ = at_ + 1;
    }
    ++at_;
  }
  void check(std::size_t depth) {
    if (depth <= limit_ || found_) return;
    std::size_t column = 1;
    for (std::size_t i = line_start_; i < at_; ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    found_ = TextPosition{line_, column};
  }
  void skip_blanks() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\r') advance();
  }
  void skip_comment() {
    while (at_ < text_.size() && peek() != '\n') advance();
  }

  // A string of either quote, one-line or multi-line, from its first quote.
  void skip_string() {
    const char q = peek();
    const bool triple = peek(1) == q && peek(2) == q;
    for (int i = 0; i < (triple ? 3 : 1); ++i) advance();
    while (at_ < text_.size()) {
      const char c = peek();
      if (c == '\\' && q == '"') {
        advance();
        if (at_ < text_.size()) advance();
        continue;
      }
      if (c == '\n' && !triple) return;  // unterminated: the library says so
      if (c == q && (!triple || (peek(1) == q && peek(2) == q))) {
        for (int i = 0; i < (triple ? 3 : 1); ++i) advance();
        return;
      }
      advance();
    }
  }

  // A key up to its '=' (or a table name up to its ']'): its number of
  // parts, each checked as it begins. Stops at the end of the line too.
  std::size_t key(std::size_t base, char end) {
    std::size_t parts = 1;
    check(base + parts);
    while (at_ < text_.size() && !found_) {
      const char c = peek();
      if (c == end) {
        advance();
        return parts;
      }
      if (c == '\n') return parts;
      if (c == '"' || c == '\'') {
        skip_string();
        continue;
      }
      if (c == '.') check(base + ++parts);
      advance();
    }
    return parts;
  }

  // A line of the document outside any array or inline table.
  void statement() {
    skip_blanks();
    const char c = peek();
    if (c == '\n') return advance();
    if (c == '#') return skip_comment();
    if (c == '[') {
      advance();
      const bool array_of_tables = peek() == '[';
      if (array_of_tables) advance();
      const std::size_t base = array_of_tables ? 1 : 0;
      table_depth_ = base + key(base, ']');
      return skip_rest_of_line();
    }
    value_depth_ = table_depth_ + key(table_depth_, '=');
    value_part();
  }

  // The value after a key's '=', or the next piece inside an open array or
  // inline table.
  void value_part() {
    while (at_ < text_.size() && !found_) {
      const char c = peek();
      if (c == '"' || c == '\'') {
        skip_string();
      } else if (c == '#') {
        skip_comment();
      } else if (c == '\n') {
        if (open_.empty()) return advance();
        advance();
      } else if (c == '[') {
        advance();
        open_.push_back({'[', value_depth_ + 1});
        value_depth_ += 1;
        check(value_depth_);
      } else if (c == '{') {
        advance();
        open_.push_back({'{', value_depth_});
        inline_key();
      } else if (c == ']' || c == '}') {
        advance();
        if (!open_.empty()) open_.pop_back();
        value_depth_ = open_.empty() ? table_depth_ : open_.back().depth;
        if (open_.empty()) {
          skip_rest_of_line();
          return;
        }
      } else if (c == ',') {
        advance();
        if (!open_.empty() && open_.back().kind == '{') inline_key();
      } else {
        advance();
      }
    }
  }

  // A key inside an inline table, unless the table ends right here.
  void inline_key() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') advance();
    if (peek() == '}') return;
    const std::size_t base = open_.back().depth;
    value_depth_ = base + key(base, '=');
  }

  void skip_rest_of_line() {
    while (at_ < text_.size() && peek() != '\n') {
      if (peek() == '"' || peek() == '\'')
        skip_string();
      else
        advance();
    }
  }

  std::string_view text_;
  std::size_t limit_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t table_depth_ = 0;  // the parts of the last [table] name
  std::size_t value_depth_ = 0;  // the depth of the value being read
  std::vector<Open> open_;
  std::optional<TextPosition> found_;
};

}  // namespace

std::optional<TextPosition> toml_too_deep(std::string_view text, std::size_t limit) {
  return DepthScan(text, limit).run();
}

std::string toml_too_deep_text(const std::string& source, TextPosition at, std::size_t limit) {
  return source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
         ": keys or values nested more than " + std::to_string(limit) + " levels deep";
}
