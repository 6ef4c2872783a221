#include "speech/heard.h"

#include <utility>
#include <vector>

#include "base/console_text.h"
#include "base/traditional.h"
#include "base/utf8.h"
#include "speech/recognize.h"

namespace {

constexpr std::string_view kIdeographicSpace = "\xe3\x80\x80";

bool is_line_control(char32_t cp) {
  return cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r';
}
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

// One line of well-formed UTF-8 without control characters. Broken pieces
// are dropped rather than shown as U+FFFD (a command is typed into a
// window; a token limit can cut the last character of a model's output).
std::string one_clean_line(std::string_view raw) {
  const std::string repaired = utf8_repaired(raw);
  std::string out;
  out.reserve(repaired.size());
  bool line_break = false;
  for (std::size_t i = 0; i < repaired.size();) {
    const std::size_t at = i;
    const char32_t cp = next_code_point(repaired, i);
    if (is_line_control(cp)) {
      if (!line_break) out += ' ';
      line_break = true;
      continue;
    }
    line_break = false;
    if (cp == kReplacementCharacter || is_control(cp)) continue;
    out.append(repaired, at, i - at);
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  for (bool moved = true; moved;) {
    moved = false;
    if (!s.empty() && s.front() == ' ') s.remove_prefix(1), moved = true;
    if (!s.empty() && s.back() == ' ') s.remove_suffix(1), moved = true;
    if (s.substr(0, kIdeographicSpace.size()) == kIdeographicSpace)
      s.remove_prefix(kIdeographicSpace.size()), moved = true;
    if (s.size() >= kIdeographicSpace.size() &&
        s.substr(s.size() - kIdeographicSpace.size()) == kIdeographicSpace)
      s.remove_suffix(kIdeographicSpace.size()), moved = true;
  }
  return s;
}

// Whisper writes what it heard instead of words in brackets: [BLANK_AUDIO],
// [ Silence ], (音樂), （笑）, 【字幕】, or music notes.
bool is_non_speech_marker(std::string_view t) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kBrackets = {
      {"[", "]"}, {"(", ")"}, {"（", "）"}, {"【", "】"}, {"*", "*"}};
  for (const auto& [open, close] : kBrackets)
    if (t.size() >= open.size() + close.size() && t.substr(0, open.size()) == open &&
        t.substr(t.size() - close.size()) == close)
      return true;
  std::string rest(t);
  for (std::string_view note : {"♪", "♫", "♬", " "})
    for (std::size_t at; (at = rest.find(note)) != std::string::npos;) rest.erase(at, note.size());
  return rest.empty();
}

}  // namespace

bool says_nothing(std::string_view raw) {
  const std::string line = one_clean_line(raw);
  const std::string_view text = trimmed(line);
  return text.empty() || is_non_speech_marker(text);
}

Heard heard_from(const Recognition& answer, const std::string& secret) {
  switch (answer.kind) {
    case Recognition::Text: {
      const std::string line = one_clean_line(answer.text);
      std::string text = scrub_secret(std::string(trimmed(line)), secret);
      // The models often write Simplified characters even for Taiwanese
      // speech; the phrases are written in Traditional ones. Without
      // OpenCC's data the text stays as heard, which still matches phrases
      // said in Traditional characters.
      if (answer.simplified) {
        std::string traditional;
        (void)to_traditional(text, traditional);
        text.swap(traditional);
      }
      return {Heard::Kind::Text, cut_text(text, kOutsideTextLimit)};
    }
    case Recognition::Unintelligible:
      return {Heard::Kind::Unintelligible, {}};
    case Recognition::Failed:
      return {Heard::Kind::ServiceFailed, shown(scrub_secret(answer.text, secret))};
  }
  return {Heard::Kind::Unintelligible, {}};
}
