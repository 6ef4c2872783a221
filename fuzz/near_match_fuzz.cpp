// A recognised text read as Mandarin sounds and matched against phrases:
// whatever the bytes, the reading holds only pinyin and Latin words, a text
// is always as near as can be to itself, and a choice is one of the phrases
// and within the rules.
// Input: lines; the first is the recognised text, each further line one
// phrase of a group of its own.
// Reader: sounds_of, near_score, nearest_phrase.
// Needs: match/near_match.h
#include "fuzz/support/fuzz_support.h"
#include "match/near_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::bytes(data, size);
  const std::string text = fuzz::take_line(rest);
  const std::vector<SoundUnit> heard = sounds_of(text);
  const std::string spelt = sounds_text(heard);
  for (char c : spelt)
    fuzz::check((c >= 'a' && c <= 'z') || c == ' ', "sounds are lower-case letters", spelt);
  if (!heard.empty() && heard.size() <= 64) {
    const NearScore self = near_score(heard, heard);
    fuzz::check(self.sound == 0 && self.filler == 0 && self.characters == 0,
                "a text is as near as can be to itself", text);
  }
  std::vector<std::vector<SoundUnit>> sounds;
  while (!rest.empty() && sounds.size() < 16) sounds.push_back(sounds_of(fuzz::take_line(rest)));
  std::vector<NearPhrase> phrases;
  for (std::size_t k = 0; k < sounds.size(); ++k) phrases.push_back({k, &sounds[k]});
  if (const std::optional<std::size_t> chosen = nearest_phrase(heard, phrases)) {
    fuzz::check(*chosen < phrases.size(), "the choice is one of the phrases", text);
    const NearScore s = near_score(heard, sounds[*chosen]);
    fuzz::check(s.acceptable && s.filler <= kMaxFiller, "the choice keeps the rules", text);
  }
  return 0;
}
