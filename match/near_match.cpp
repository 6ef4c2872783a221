#include "match/near_match.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kSyllable = 4;  // a syllable missing, added or unlike, in quarters
constexpr int kFar = std::numeric_limits<int>::max() / 4;

}  // namespace

NearScore near_score(const std::vector<SoundUnit>& text, const std::vector<SoundUnit>& phrase) {
  NearScore s;
  const int n = static_cast<int>(phrase.size()), m = static_cast<int>(text.size());
  const int allowed = n <= 2 ? 0 : n;
  // Past this many text units no window can be within the rules, and the
  // score would only be far: a long sentence costs nothing to refuse.
  if (n == 0 || m > n + kMaxFiller + allowed / kSyllable + 1) {
    s.sound = kFar;
    return s;
  }
  // Edit distance of the phrase against the best window of the text: the
  // window may start and end anywhere (row 0 and the last row are free).
  std::vector<int> cost((n + 1) * (m + 1)), start((n + 1) * (m + 1));
  auto at = [m](int i, int j) { return i * (m + 1) + j; };
  for (int j = 0; j <= m; ++j) {
    cost[at(0, j)] = 0;
    start[at(0, j)] = j;
  }
  for (int i = 1; i <= n; ++i) {
    cost[at(i, 0)] = i * kSyllable;
    start[at(i, 0)] = 0;
    for (int j = 1; j <= m; ++j) {
      int best = cost[at(i - 1, j - 1)] + sound_distance(phrase[i - 1], text[j - 1]);
      int from = start[at(i - 1, j - 1)];
      if (cost[at(i - 1, j)] + kSyllable < best) {
        best = cost[at(i - 1, j)] + kSyllable;
        from = start[at(i - 1, j)];
      }
      if (cost[at(i, j - 1)] + kSyllable < best) {
        best = cost[at(i, j - 1)] + kSyllable;
        from = start[at(i, j - 1)];
      }
      cost[at(i, j)] = best;
      start[at(i, j)] = from;
    }
  }
  int end = 0;
  s.sound = kFar;
  for (int j = 0; j <= m; ++j) {
    const int filler = m - (j - start[at(n, j)]);
    if (cost[at(n, j)] + filler < s.sound + s.filler) {
      s.sound = cost[at(n, j)];
      s.filler = filler;
      end = j;
    }
  }
  const int begin = start[at(n, end)];
  for (const SoundUnit& p : phrase) {
    const bool seen = std::any_of(
        text.begin() + begin, text.begin() + end,
        [&](const SoundUnit& t) { return p.written ? t.written == p.written : t.word == p.word; });
    s.characters += seen ? 0 : 1;
  }
  s.acceptable = s.filler <= kMaxFiller && s.sound <= allowed && (n > 2 || end - begin == n);
  return s;
}

NearChoice near_choice(const std::vector<SoundUnit>& text, const std::vector<NearPhrase>& phrases) {
  NearChoice out;
  if (text.empty()) return out;
  std::vector<NearScore> scores;
  scores.reserve(phrases.size());
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < phrases.size(); ++k) {
    scores.push_back(near_score(text, *phrases[k].sounds));
    const NearScore& s = scores.back();
    if (!s.acceptable) continue;
    if (!best || s.total() < scores[*best].total() ||
        (s.total() == scores[*best].total() && s.characters < scores[*best].characters))
      best = k;
  }
  if (!best) return out;
  const NearScore& chosen = scores[*best];
  // Every phrase of another group counts as a rival, acceptable or not: a
  // phrase nearly as near is a reason for doubt even if it breaks a rule.
  std::optional<std::size_t> rival;  // the nearest rival that stands in the way
  bool others = false;               // rivals of more than one group stand in the way
  for (std::size_t k = 0; k < phrases.size(); ++k) {
    if (phrases[k].group == phrases[*best].group) continue;
    const NearScore& r = scores[k];
    if (r.total() - chosen.total() >= kMargin || chosen.characters < r.characters) continue;
    if (rival && phrases[*rival].group != phrases[k].group) others = true;
    if (!rival || r.total() < scores[*rival].total()) rival = k;
  }
  if (!rival) {
    out.chosen = best;
  } else if (!others && scores[*rival].acceptable) {
    out.close = std::pair{*best, *rival};
  }
  return out;
}

std::optional<std::size_t> nearest_phrase(const std::vector<SoundUnit>& text,
                                          const std::vector<NearPhrase>& phrases) {
  return near_choice(text, phrases).chosen;
}

std::optional<std::size_t> nearest_group(std::string_view text,
                                         const std::vector<std::vector<std::string>>& groups) {
  std::vector<std::vector<SoundUnit>> sounds;
  std::vector<std::size_t> owner;
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const std::string& phrase : groups[g]) {
      sounds.push_back(sounds_of(phrase));
      owner.push_back(g);
    }
  std::vector<NearPhrase> phrases;
  for (std::size_t k = 0; k < sounds.size(); ++k) phrases.push_back({owner[k], &sounds[k]});
  const std::optional<std::size_t> chosen = nearest_phrase(sounds_of(text), phrases);
  if (!chosen) return std::nullopt;
  return owner[*chosen];
}
