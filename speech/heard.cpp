#include "speech/heard.h"

#include <utility>
#include <vector>

#include "base/console_text.h"
#include "base/traditional.h"
#include "base/trim.h"
#include "speech/recognize.h"

namespace {

constexpr std::string_view kIdeographicSpace = "\xe3\x80\x80";

std::string_view trimmed(std::string_view s) { return trim(s, {" ", kIdeographicSpace}); }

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
  const std::string line = one_line_text(raw);
  const std::string_view text = trimmed(line);
  return text.empty() || is_non_speech_marker(text);
}

Heard heard_from(const Recognition& answer, const std::string& secret) {
  switch (answer.kind) {
    case Recognition::Text: {
      const std::string line = one_line_text(answer.text);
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
