#pragma once
// Choosing the phrase a recognised text sounds nearest to, with a clear no
// when none is near enough or two are about as near. Pure functions: the
// callers decide what to run and what to log.
//
// The rules (README, "Near matching", shows them as a table):
// - the phrase is looked for inside the text: up to kMaxFiller syllables of
//   the text may lie around it (現在…了), more means a sentence that merely
//   holds the phrase, and nothing is taken;
// - a phrase of one or two syllables must be heard syllable for syllable;
// - a longer one may be a quarter of a syllable off per syllable (one wrong
//   syllable in four, or one Taiwan merge per syllable), see sound_distance;
// - the nearest phrase must beat the nearest phrase of every other group by
//   kMargin; when it does not, the one whose characters were written as heard
//   wins, and when the characters do not decide either nothing is taken.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "match/mandarin_sound.h"

inline constexpr int kMaxFiller = 3;  // syllables of the text around the phrase
inline constexpr int kMargin = 2;     // quarters of a syllable over the runner-up

// A phrase that may be chosen. Phrases of one group (the phrases of one
// command row, or the wake phrases) are alternatives and never compete.
struct NearPhrase {
  std::size_t group = 0;
  const std::vector<SoundUnit>* sounds = nullptr;
};

// How well a phrase fits a text.
struct NearScore {
  int sound = 0;            // distance inside the text's window, quarters of a syllable
  int filler = 0;           // syllables of the text outside the window
  int characters = 0;       // units of the phrase whose character the window lacks
  bool acceptable = false;  // within the rules for its length
  int total() const { return sound + filler; }
};

// The score of one phrase against one text (both as sounds).
NearScore near_score(const std::vector<SoundUnit>& text, const std::vector<SoundUnit>& phrase);

// The choice among `phrases` (indexes into it).
struct NearChoice {
  std::optional<std::size_t> chosen;  // the phrase the text is taken for
  // No choice, because these two phrases, each within the rules and of two
  // groups, are about as near and no other is: one that can hear the
  // recording again may decide between them.
  std::optional<std::pair<std::size_t, std::size_t>> close;
};
NearChoice near_choice(const std::vector<SoundUnit>& text, const std::vector<NearPhrase>& phrases);

// near_choice's chosen phrase, or nothing.
std::optional<std::size_t> nearest_phrase(const std::vector<SoundUnit>& text,
                                          const std::vector<NearPhrase>& phrases);

// The same on plain texts, for a caller with a few groups of phrases (the
// wake and the sleep phrases): the index of the group the text is taken for.
std::optional<std::size_t> nearest_group(std::string_view text,
                                         const std::vector<std::vector<std::string>>& groups);
