// Declaration merging, breakpoint sections and property removal on sheets
// of 30 kB, 300 kB and 3 MB with 10 breakpoints.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <clocale>

#include <wx/init.h>

#include "Controllers/LoggerController.h"
#include "Utils/StringUtils.h"
#include "stylesheet_bench_support.h"

namespace {

const char* const kWidth = "720";  // the fifth of the ten generated widths

// Passed to Apply. Each sheet size becomes one argument, which the benchmark reads as
// state.range(0). The linear fit requested here uses the value that finish() gives to
// SetComplexityN, so a benchmark registered through this has to call finish().
void sized(benchmark::internal::Benchmark* b) {
  for (long size : gfbench::sheetSizes()) b->Arg(size);
  b->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
}

// Takes the size of the text that was really built, which need not equal the requested one. Call
// it after the timed loop, when state.iterations() holds the full count that the bytes are
// multiplied by.
void finish(benchmark::State& state, size_t bytes) {
  state.SetComplexityN(static_cast<int64_t>(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Every declaration of a block, as one declaration text.
std::string declarations(size_t bytes) {
  std::string text;
  // Stops with the first declaration that reaches the size, so the text can be a few characters
  // longer than asked. Names are unique while values repeat every 97: p0:0px;p1:1px; and later
  // p97:0px;.
  for (size_t i = 0; text.size() < bytes; ++i)
    text += "p" + std::to_string(i) + ":" + std::to_string(i % 97) + "px;";
  return text;
}

void BM_merge_css(benchmark::State& state) {
  // Both texts count up from p0, so the shorter one is a prefix of the longer and each property it
  // sets is in the base already. An argument of 30000 gives about 15000 and 7500 bytes.
  const std::string base = declarations(static_cast<size_t>(state.range(0)) / 2);
  const std::string over = declarations(static_cast<size_t>(state.range(0)) / 4);
  for (auto _ : state) benchmark::DoNotOptimize(StringUtils::merge_css(base, over));
  finish(state, base.size() + over.size());
}
BENCHMARK(BM_merge_css)->Apply(sized);

void BM_removeDuplicateCss(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 0);
  // Parsed before the loop so that only the merge is timed. The same list goes in on both sides,
  // which gives every rule a duplicate.
  const CssRuleList rules = StringUtils::explodeStringToArray(sheet);
  for (auto _ : state) benchmark::DoNotOptimize(StringUtils::removeDuplicateCss(rules, rules, ""));
  finish(state, sheet.size());
}
BENCHMARK(BM_removeDuplicateCss)->Apply(sized);

void BM_getCssofBreakpoint(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 10);
  for (auto _ : state) benchmark::DoNotOptimize(StringUtils::getCssofBreakpoint(sheet, kWidth));
  finish(state, sheet.size());
}
BENCHMARK(BM_getCssofBreakpoint)->Apply(sized);

void BM_editCssAfterFilter(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 10);
  // The breakpoint's own rules are put back into the sheet they came from; extracting them is left
  // outside the timing.
  const std::string rules = StringUtils::getCssofBreakpoint(sheet, kWidth);
  for (auto _ : state) benchmark::DoNotOptimize(StringUtils::editCssAfterFilter(sheet, rules, kWidth));
  finish(state, sheet.size());
}
BENCHMARK(BM_editCssAfterFilter)->Apply(sized);

void BM_deleteCssOfSelector(benchmark::State& state) {
  const std::string sheet = gfbench::pageSheet(static_cast<size_t>(state.range(0)), 10);
  const std::vector<std::string> selectors = {"#nav li.item5 a.button", "#nav li.item999999 a.button"};
  const std::vector<std::string> properties = {"color", "top", ""};
  for (auto _ : state)
    benchmark::DoNotOptimize(StringUtils::deleteCssOfSelector(sheet, selectors, properties, "", "", false));
  finish(state, sheet.size());
}
BENCHMARK(BM_deleteCssOfSelector)->Apply(sized);

// A file that cannot be examined, such as a log not yet written, counts as 0 bytes.
long fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The saved-style snapshot through the dispatcher on a 300 kB sheet with
// 10 widths, the logger attached at its default level (debug, 19205): the
// counter log_bytes is what one snapshot adds to gflog.txt.
void BM_CreateBackUpSource(benchmark::State& state) {
  DispatcherManager router;
  gfbench::BenchFileSystem files(&router);
  router.AttachReceiver(eInterfaceFileSystem, &files);
  LoggerController logger(&router);
  router.AttachReceiver(eControllerLogger, &logger);
  const std::string sheet = gfbench::pageSheet(300000, 10);
  Json::Value request(Json::objectValue);
  request["content_index"] = "<ul id=\"plovane\"><li>Home</li></ul>";
  request["string_save"] = sheet;
  request["list_width"] = gfbench::widthList(10);
  gfbench::route(router, eMsgFileSystemCreateBackUpSource, request);  // old saved styles in place

  // Read after the untimed request, so that request's log lines stay out of the difference. A log
  // that grows by 5000 bytes over 10 iterations gives log_bytes 500.
  const long before = fileSize(files.logFile());
  for (auto _ : state) gfbench::route(router, eMsgFileSystemCreateBackUpSource, request);
  state.counters["log_bytes"] = static_cast<double>(fileSize(files.logFile()) - before) /
                                static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sheet.size()));
  // Detached while both objects still exist, so the router is not left with receivers that are
  // gone.
  router.DeAttachReceiver(eControllerLogger);
  router.DeAttachReceiver(eInterfaceFileSystem);
}
BENCHMARK(BM_CreateBackUpSource)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  wxInitializer wx;  // the logger's trace log is built on wxWidgets
  return gfbench::runWithPerByteReport(argc, argv);
}
