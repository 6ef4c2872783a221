#include "speech/heard.h"

#include <algorithm>
#include <string_view>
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
  // Nothing but music notes and blanks, looked at once from the front.
  while (!t.empty()) {
    bool note = false;
    for (std::string_view n : {"♪", "♫", "♬", " "})
      if (t.starts_with(n)) {
        t.remove_prefix(n.size());
        note = true;
        break;
      }
    if (!note) return false;
  }
  return true;
}

// The recogniser's text cut to kRecognisedBytesLimit bytes at a character's
// start, before anything else reads it, so that every step after (the
// clean-up, the verdict, the secret's scrub) costs little whatever the
// service sent.
std::string_view bounded(std::string_view text) {
  if (text.size() <= kRecognisedBytesLimit) return text;
  std::size_t cut = kRecognisedBytesLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// A cut text may end in the first part of `secret`, which the scrub does
// not know for the secret: that part goes too.
std::string_view without_secret_start(std::string_view text, std::string_view secret) {
  for (std::size_t n = std::min(secret.size(), text.size()); n > 0; --n)
    if (text.ends_with(secret.substr(0, n))) return text.substr(0, text.size() - n);
  return text;
}

// The lines whisper is known to invent for Chinese on silence and noise:
// the subtitle credits and the calls to like and subscribe of its training
// videos. Checked on the Traditional text.
bool invented_by_whisper(std::string_view text) {
  static const char* const kInvented[] = {
      "字幕",     "訂閱",     "點贊",     "點讚",     "打賞",   "明鏡",     "Amara",
      "謝謝觀看", "感謝觀看", "謝謝收看", "感謝收看", "請不吝", "優優獨播",
  };
  for (const char* piece : kInvented)
    if (text.find(piece) != std::string_view::npos) return true;
  return false;
}

// The one verdict that nothing was said (heard.h has the rules); `text` is
// the answer's text cleaned, before it is cut to length.
bool says_nothing(std::string_view text, float no_speech) {
  return text.empty() || is_non_speech_marker(text) || invented_by_whisper(text) ||
         no_speech > kNoSpeechBelief;
}

}  // namespace

Heard heard_from(const Recognition& answer, const std::string& secret) {
  switch (answer.kind) {
    case Recognition::Text: {
      const std::string line = one_line_text(bounded(answer.text));
      std::string text = scrub_secret(std::string(trimmed(line)), secret);
      if (answer.text.size() > kRecognisedBytesLimit)
        text = std::string(trimmed(without_secret_start(text, secret)));
      // The models often write Simplified characters even for Taiwanese
      // speech; the phrases are written in Traditional ones. Without
      // OpenCC's data the text stays as heard, which still matches phrases
      // said in Traditional characters.
      if (answer.simplified) {
        std::string traditional;
        (void)to_traditional(text, traditional);
        text.swap(traditional);
      }
      if (says_nothing(text, answer.no_speech)) {
        Heard nothing{Heard::Kind::Unintelligible, {}};
        nothing.blank = text.empty();
        return nothing;
      }
      return {Heard::Kind::Text, cut_text(text, kOutsideTextLimit)};
    }
    case Recognition::Unintelligible:
      return {Heard::Kind::Unintelligible, {}};
    case Recognition::Failed:
      return {
          Heard::Kind::ServiceFailed,
          shown(without_secret_start(scrub_secret(std::string(bounded(answer.text)), secret),
                                     answer.text.size() > kRecognisedBytesLimit ? secret : ""))};
  }
  return {Heard::Kind::Unintelligible, {}};
}
