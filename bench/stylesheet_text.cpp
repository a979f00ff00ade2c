// Splitting, replacing, rule lists and image addresses on page stylesheets
// of 30 kB, 300 kB and 3 MB.
#include <benchmark/benchmark.h>

#include "Utils/StringUtils.h"
#include "stylesheet_bench_support.h"

namespace {

// Runs a benchmark once per sheet size and fits the times to a linear cost, with N taken from
// finish().
void sized(benchmark::internal::Benchmark* b) {
  for (long size : gfbench::sheetSizes()) b->Arg(size);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}

void finish(benchmark::State& state, const std::string& sheet) {
  state.SetComplexityN(static_cast<int64_t>(sheet.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sheet.size()));
}

void BM_tokenise_string(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 10);
  for (auto _ : state) {
    // tokenise_string fills a vector given by the caller, so each pass starts with a new one; its
    // allocation and release are part of the measured time.
    std::vector<std::string> pieces;
    StringUtils::tokenise_string(sheet, ";", pieces, true);
    benchmark::DoNotOptimize(pieces.data());
  }
  finish(state, sheet);
}
BENCHMARK(BM_tokenise_string)->Apply(sized);

void BM_ReplaceExistStringByString(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 10);
  // The new text contains the old one, so a replacement that searched its own output again would
  // never come to an end here.
  for (auto _ : state)
    benchmark::DoNotOptimize(StringUtils::ReplaceExistStringByString(sheet, "a.button", "#top a.button"));
  finish(state, sheet);
}
BENCHMARK(BM_ReplaceExistStringByString)->Apply(sized);

void BM_explodeStringToArray(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 0);
  for (auto _ : state) benchmark::DoNotOptimize(StringUtils::explodeStringToArray(sheet));
  finish(state, sheet);
}
BENCHMARK(BM_explodeStringToArray)->Apply(sized);

void BM_initFinalCss(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 0);
  // The rule list is made once, outside the timing, since explodeStringToArray has a benchmark of
  // its own.
  const CssRuleList rules = StringUtils::explodeStringToArray(sheet);
  for (auto _ : state) benchmark::DoNotOptimize(StringUtils::initFinalCss(rules, "768"));
  finish(state, sheet);
}
BENCHMARK(BM_initFinalCss)->Apply(sized);

void BM_formatBackgroundImage(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 10);
  for (auto _ : state)
    benchmark::DoNotOptimize(StringUtils::formatBackgroundImage(sheet, gfbench::workingFolder()));
  finish(state, sheet);
}
BENCHMARK(BM_formatBackgroundImage)->Apply(sized);

// The preview's stylesheet (13117) and page (13118) through the dispatcher
// on a 300 kB sheet with 10 breakpoints, files written to a temporary
// working folder.
void BM_PreviewHandler(benchmark::State& state, int message) {
  DispatcherManager router;
  gfbench::BenchFileSystem files(&router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  const std::string sheet = gfbench::pageSheet(300000, 10);
  // Built once and sent unchanged in every iteration. The 10 repeats the breakpoint count given to
  // pageSheet.
  const Json::Value request = gfbench::buttonStyleRequest(sheet, 10);
  for (auto _ : state) gfbench::route(router, message, request);
  // Only the sheet counts as processed bytes. With a single size there is no complexity fit, so
  // SetComplexityN is not needed.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sheet.size()));
  // The receiver is destroyed before the router, so it is detached first.
  router.DeAttachReceiver(eInterfaceFileSystem);
}
// The captured constant arrives as the message parameter, so one function times both requests; the
// middle argument is the label after the slash in the benchmark's name.
BENCHMARK_CAPTURE(BM_PreviewHandler, GetPathToFileCSS, eMsgFileSystemGetPathToFileCSS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewHandler, GetPathToFileHtml, eMsgFileSystemGetPathToFileHtml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return gfbench::runWithPerByteReport(argc, argv); }
