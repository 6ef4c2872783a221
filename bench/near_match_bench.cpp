// Near phrase matching: one recognised text against the built-in phrase
// table and against a table of 1000 rows, reading the text included; and the
// size of the Mandarin reading table compiled into the program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "commands/phrase_runner.h"
#include "commands/tables.h"
#include "match/mandarin_sound.h"
#include "match/readings_table.h"

namespace {

// 1000 rows of 2 to 6 common characters each, as a user's file could hold.
std::vector<PhraseRow> many_rows() {
  const std::u32string pool =
      U"的一是不了人我在有他這中大來上國個到說們為子和你地出道也時年得就那要下以生會自著去之過家學"
      U"對可"
      U"她裡後小麼心多天而能好都然沒日於起還發成事只作當想看文無開手十用主行方又如前所本見經頭面公"
      U"同三已"
      U"老從動兩長知民樣現分將外但身些與高意進把法此實回二理美點月明其種聲全工己話兒者向情部正名定"
      U"女問力";
  // A fixed seed and plain modulo, with no library distribution between, give the same rows on
  // every run, so timings of two builds can be compared.
  std::mt19937 random(7);
  std::vector<PhraseRow> rows;
  for (int i = 0; i < 1000; ++i) {
    std::u32string phrase;
    // The remainder is 0 to 4, so the length is 2 to 6.
    const int length = 2 + static_cast<int>(random() % 5);
    for (int k = 0; k < length; ++k) phrase += pool[random() % pool.size()];
    std::string utf8;
    for (char32_t c : phrase) {
      // Writes the three-byte UTF-8 form, which is right only for U+0800 to U+FFFF; a pool
      // character outside that range would need another branch. For example, U+4E00 becomes E4 B8
      // 80.
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    PhraseRow row;
    row.phrases = {utf8};
    // Sounds are worked out here, one entry per phrase, so the timed loop pays only for reading
    // the recognised text.
    row.sounds = {sounds_of(utf8)};
    rows.push_back(std::move(row));
  }
  return rows;
}

void match(benchmark::State& state, const std::vector<PhraseRow>& rows) {
  const char* texts[] = {"現在幾點了", "记点", "大声一点", "今天天氣很好",
                         "各位觀眾晚安，歡迎收看晚間新聞，現在幾點了呢，我們先來看今天的天氣"};
  std::size_t k = 0;
  // The texts take turns, so the reported time is an average over short and long ones; the 5 must
  // match the length of the array.
  for (auto _ : state) benchmark::DoNotOptimize(nearest_row(rows, texts[k++ % 5]));
}

void BM_NearBuiltIn(benchmark::State& state) {
  // Static, so the table is built once although the library may call this function several times
  // while choosing an iteration count.
  static const CommandTables tables = built_in_commands();
  match(state, tables.phrases);
}
BENCHMARK(BM_NearBuiltIn)->Unit(benchmark::kMicrosecond);

void BM_Near1000Rows(benchmark::State& state) {
  static const std::vector<PhraseRow> rows = many_rows();
  match(state, rows);
}
BENCHMARK(BM_Near1000Rows)->Unit(benchmark::kMicrosecond);

// The bytes of the table's arrays as compiled.
void print_table_size() {
  namespace rd = readings_data;
  std::size_t chars = 0, words = 0, word_bytes = 0, strings = 0;
  for (std::size_t r = 0; r < rd::kCharRunCount; ++r) chars += rd::kCharRuns[r].count;
  for (std::size_t g = 0; g < rd::kWordGroupCount; ++g) {
    words += rd::kWordGroups[g].count;
    // Each word takes two 16-bit values per character: 10 words of length 2 make 10 * 2 * 2 * 2 =
    // 80 bytes.
    word_bytes += rd::kWordGroups[g].count * 2 * rd::kWordGroups[g].length * sizeof(std::uint16_t);
  }
  for (std::size_t s = 0; s < rd::kSyllableCount; ++s)
    strings += std::char_traits<char>::length(rd::kSyllables[s]) + 1 + sizeof(const char*);
  const std::size_t char_bytes =
      chars * sizeof(std::uint16_t) + rd::kCharRunCount * sizeof(rd::CharRun);
  std::printf(
      "reading table: %zu code points (%zu B), %zu words (%zu B), %zu syllables (%zu B): "
      "%.1f KiB\n",
      chars, char_bytes, words, word_bytes, rd::kSyllableCount - 1, strings,
      static_cast<double>(char_bytes + word_bytes + strings) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  print_table_size();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
