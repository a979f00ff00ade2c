// Trace log throughput: lines from two threads through LogMessage against a
// mutex-guarded fprintf + fflush loop writing the same lines, in one run.
// Also the cost of a filtered call (level 7, verbose off, paused) against a
// written line. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include <wx/init.h>

#include "TraceSystem.h"
#include "bench_rows.h"

namespace {

constexpr int kLinesPerThread = 50000;  // two threads: 100k lines

std::string scratchFile(const char* name) {
  return "/tmp/gf-bench-" + std::to_string(::getpid()) + "-" + name;
}

const wxString kSource = wxString::FromUTF8("bench/tracelog.cpp");
const wxString kFunction = wxString::FromUTF8("void Bench::Line(int)");
const wxString kText = wxString::FromUTF8("Transfer of a.txt finished: 1.2 KB in 0.3 s");

void startLog(const std::string& path) {
  TraceSystem* log = TraceSystem::GetInstance();
  log->Init(false, nullptr, wxString::FromUTF8("Bench"), wxString::FromUTF8(path.c_str()),
            true, true, false, false);
}

void BM_TraceLogMessage(benchmark::State& state) {
  const std::string path = scratchFile("trace.txt");
  if (state.thread_index() == 0) startLog(path);
  TraceSystem* log = TraceSystem::GetInstance();
  for (auto _ : state) {
    log->LogMessage(static_cast<unsigned long>(state.thread_index()), kSource, kFunction, 42,
                    TS_MESSAGE, kText);
  }
  if (state.thread_index() == 0) {
    log->Release();
    std::remove(path.c_str());
  }
}

std::mutex fileLock;
FILE* plainFile = nullptr;

void BM_FprintfFflush(benchmark::State& state) {
  const std::string path = scratchFile("plain.txt");
  if (state.thread_index() == 0) plainFile = std::fopen(path.c_str(), "w");
  const std::string text(kText.utf8_str());
  for (auto _ : state) {
    // The same line the trace log writes: time of day, source tag, text.
    char stamp[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%X", &local);
    std::lock_guard<std::mutex> hold(fileLock);
    std::fprintf(plainFile, "%s: [%d:%s:%s:%d]: %s\n", stamp, state.thread_index(),
                 "tracelog.cpp", "Bench::Line", 42, text.c_str());
    std::fflush(plainFile);
  }
  if (state.thread_index() == 0) {
    std::fclose(plainFile);
    std::remove(path.c_str());
  }
}

enum class Filter { Level7, VerboseOff, Paused };

void BM_Filtered(benchmark::State& state) {
  const std::string path = scratchFile("filtered.txt");
  startLog(path);
  TraceSystem* log = TraceSystem::GetInstance();
  const auto filter = static_cast<Filter>(state.range(0));
  if (filter == Filter::Paused) log->EnableLogOutput(false);
  if (filter == Filter::VerboseOff) log->SetVerboseMode(false);  // a file log starts verbose
  const ETSMsgTypes level = filter == Filter::Level7 ? TS_TRACE
                            : filter == Filter::VerboseOff ? TS_VERBOSE
                                                           : TS_MESSAGE;
  for (auto _ : state) log->LogMessage(1, kSource, kFunction, 42, level, kText);
  if (filter == Filter::Paused) log->EnableLogOutput(true);
  log->Release();
  std::remove(path.c_str());
}

BENCHMARK(BM_TraceLogMessage)->Threads(2)->Iterations(kLinesPerThread)->UseRealTime();
BENCHMARK(BM_FprintfFflush)->Threads(2)->Iterations(kLinesPerThread)->UseRealTime();
BENCHMARK(BM_Filtered)->Arg(0)->Arg(1)->Arg(2)->Iterations(200000)->UseRealTime();

// Keeps each benchmark's real time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal: in a log file each row's closing code would
  // start the next line, the ratio lines printed after the table included.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  wxInitializer wx;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto time = [&](const std::string& prefix) {
    for (const auto& [name, t] : reporter.perIteration)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0.0;
  };
  const double traced = time("BM_TraceLogMessage");
  const double plain = time("BM_FprintfFflush");
  if (traced > 0 && plain > 0) {
    std::printf("ratio LogMessage / fprintf+fflush (2 threads): %.2f (target <= 1.5) %s\n",
                traced / plain, gf::bench::Verdict(traced / plain, 1.5));
    gf::bench::Row("trace log, 2 threads", "fprintf+fflush", traced / plain, 1.5);
  }
  const char* names[] = {"level 7", "level 5, verbose off", "paused"};
  for (int i = 0; i < 3; ++i) {
    const double filtered = time("BM_Filtered/" + std::to_string(i));
    if (filtered > 0 && traced > 0) {
      std::printf("filtered call (%s) / written line: %.1f%% (target <= 5%%) %s\n", names[i],
                  100.0 * filtered / traced, gf::bench::Verdict(filtered / traced, 0.05));
      gf::bench::Row(std::string("trace log filtered call, ") + names[i], "written line", filtered / traced, 0.05);
    }
  }
  return 0;
}
