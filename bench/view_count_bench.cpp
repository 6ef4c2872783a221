// The count search over a watch page of 2 MB with the count near its end.
// Goal: under 5 ms per search (the fetch itself takes far longer).
#include <benchmark/benchmark.h>

#include <string>

#include "reports/view_count.h"

namespace {

// Script and markup much like a watch page: quotes, colons, digits and
// non-ASCII text everywhere, so every pattern has work to reject.
std::string watch_page(const std::string& tail) {
  const std::string chunk =
      R"({"videoId":"dQw4w9WgXcQ","lengthSeconds":"213","likes":12345,"title":"觀看 示範 )"
      R"(– vidéo","thumbnails":[{"url":"https://i.example/vi/x/hq720.jpg","width":1280,)"
      R"("height":720}],"text":" 3 days ago ","viewCountText":{"simpleText":"views"}},)";
  std::string page;
  page.reserve(2u << 20);
  while (page.size() + chunk.size() + tail.size() + 2000 < (2u << 20)) page += chunk;
  page += tail;
  page += std::string(2000, ' ');
  return page;
}

void BM_QuotedCountNearEnd(benchmark::State& state) {
  const std::string page = watch_page(R"("viewCount":"1234567")");
  for (auto _ : state) benchmark::DoNotOptimize(find_view_count(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
}
BENCHMARK(BM_QuotedCountNearEnd)->Unit(benchmark::kMillisecond);

// The slowest case: the first two patterns scan the whole page in vain.
void BM_ViewsTextNearEnd(benchmark::State& state) {
  const std::string page = watch_page("1,234,567 views");
  for (auto _ : state) benchmark::DoNotOptimize(find_view_count(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
}
BENCHMARK(BM_ViewsTextNearEnd)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8Page(benchmark::State& state) {
  const std::string page = watch_page("");
  for (auto _ : state) benchmark::DoNotOptimize(decode_page_text(page, "text/html; charset=utf-8"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
}
BENCHMARK(BM_DecodeUtf8Page)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
