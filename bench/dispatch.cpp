// RouteMessage against a direct call of the same echo handler, 1 KB and
// 1 MB texts: without a logger, with the logger at info (dispatch lines
// dropped before they are built) and at debug (both lines written), the
// last against the direct call plus fprintf+fflush of the two entries.
// Prints each ratio after the runs, of the medians when repeated: the file
// writes make single runs noisy, so run it with e.g.
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// The ratios with a logger come from alternating rounds of both sides
// instead (see PairedRatio); the runs above show the absolute figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <wx/init.h>

#include "Controllers/LoggerController.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageReceiver.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "JsonHelper.h"
#include "bench_rows.h"

namespace {

const int kEchoReceiver = eInterfaceAlerts;
const int kEchoMessage = 17101;

class Echo final : public MessageReceiver {
 public:
  explicit Echo(DispatcherManager* router) : MessageReceiver(router) {
    RegisterHandler(kEchoMessage, &Echo::Reply);
  }
  std::string Reply(const std::string& text) { return text; }
};

// Receiver 20000 answering the stored level only.
class Level final : public MessageReceiver {
 public:
  Level(DispatcherManager* router, int level) : MessageReceiver(router), level_(level) {
    RegisterHandler(eMsgPrefsGetLogLevel, &Level::Get);
  }
  std::string Get(const std::string&) { return JsonHelper::WriteMember("level", level_); }

 private:
  int level_;
};

std::string payload(size_t size) {
  Json::Value value(Json::objectValue);
  value["content"] = std::string(size, 'x');
  return JsonHelper::WriteJsonToString(value);
}

// The application's receivers for one run, in a temporary home.
struct Core {
  explicit Core(int level) : files(toolkit, &router), echo(&router), stored(&router, level) {
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(kEchoReceiver, &echo);
    router.AttachReceiver(eControllerPreferences, &stored);
    if (level != 0) {
      logger = std::make_unique<LoggerController>(&router);
      router.AttachReceiver(eControllerLogger, logger.get());
    }
  }
  ~Core() {
    router.DeAttachReceiver(eControllerLogger);
    logger.reset();
  }
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files;
  Echo echo;
  Level stored;
  std::unique_ptr<LoggerController> logger;
};

void BM_Direct(benchmark::State& state) {
  DispatcherManager router;
  Echo echo(&router);
  const std::string request = payload(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = request;
    text = echo.Reply(text);
    benchmark::DoNotOptimize(text);
  }
}

void BM_DirectPlusTwoEntries(benchmark::State& state) {
  DispatcherManager router;
  Echo echo(&router);
  const std::string request = payload(static_cast<size_t>(state.range(0)));
  const std::string path = boost::filesystem::temp_directory_path().string() + "/gf-bench-direct.log";
  std::FILE* file = std::fopen(path.c_str(), "w");
  for (auto _ : state) {
    std::string text = request;
    std::fprintf(file, "%s\n", request.c_str());
    std::fflush(file);
    text = echo.Reply(text);
    std::fprintf(file, "%s\n", text.c_str());
    std::fflush(file);
    benchmark::DoNotOptimize(text);
  }
  std::fclose(file);
  std::remove(path.c_str());
}

void BM_Route(benchmark::State& state) {
  Core core(static_cast<int>(state.range(1)));
  const std::string request = payload(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = request;
    core.router.RouteMessage(kEchoReceiver, kEchoMessage, text);
    benchmark::DoNotOptimize(text);
  }
}

using Clock = std::chrono::steady_clock;

// Seconds for `times` runs of one side.
template <class Body>
double timed(int times, Body body) {
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ours against its peer in alternating rounds of a few hundred
// microseconds each, the ratio taken per round and the median kept: both
// sides of a round meet the same load from the rest of a shared machine,
// where separate runs of a 100 ns call swing by 2x between repetitions and
// a file write by more. At info the peer is the direct call; at debug the
// direct call plus fprintf+fflush of the two entries.
double PairedRatio(size_t size, int level) {
  Core core(level);
  DispatcherManager router;
  Echo echo(&router);
  const std::string request = payload(size);
  const bool debug = level == eLogLevelDebug;
  const int perRound = size > 4096 ? 4 : debug ? 40 : 2000;
  const int rounds = gf::bench::Quick() ? 21 : 301;
  const std::string path = boost::filesystem::temp_directory_path().string() + "/gf-bench-paired.log";
  std::FILE* file = debug ? std::fopen(path.c_str(), "w") : nullptr;
  if (debug && file == nullptr) return 0;
  auto direct = [&] {
    std::string text = request;
    if (file != nullptr) {
      std::fprintf(file, "%s\n", request.c_str());
      std::fflush(file);
    }
    text = echo.Reply(text);
    if (file != nullptr) {
      std::fprintf(file, "%s\n", text.c_str());
      std::fflush(file);
    }
    benchmark::DoNotOptimize(text);
  };
  auto routed = [&] {
    std::string text = request;
    core.router.RouteMessage(kEchoReceiver, kEchoMessage, text);
    benchmark::DoNotOptimize(text);
  };
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // Which side goes first alternates, so neither always gets a warm cache.
    double ours = 0;
    double plain = 0;
    if (round % 2 == 0) {
      ours = timed(perRound, routed);
      plain = timed(perRound, direct);
    } else {
      plain = timed(perRound, direct);
      ours = timed(perRound, routed);
    }
    if (plain > 0) ratios.push_back(ours / plain);
  }
  if (file != nullptr) {
    std::fclose(file);
    std::remove(path.c_str());
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

BENCHMARK(BM_Direct)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_DirectPlusTwoEntries)->Arg(1 << 10)->Arg(1 << 20);
// Second argument: 0 no logger, else the logger's level.
BENCHMARK(BM_Route)->Args({1 << 10, 0})->Args({1 << 20, 0})
    ->Args({1 << 10, eLogLevelInfo})->Args({1 << 20, eLogLevelInfo})
    ->Args({1 << 10, eLogLevelDebug})->Args({1 << 20, eLogLevelDebug});

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal: in a log file each row's closing code would
  // start the next line, the ratio lines printed after the table included.
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0)
        times_[name] = run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[name] = times_[name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  const auto home = boost::filesystem::temp_directory_path() /
                    boost::filesystem::unique_path("gf-bench-%%%%-%%%%");
  ::setenv("XDG_DATA_HOME", home.string().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", home.string().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* size : {"1024", "1048576"}) {
    const std::string s = size;
    const double direct = reporter.Time("BM_Direct/" + s);
    const double info = PairedRatio(std::stoul(s), eLogLevelInfo);
    const double debug = PairedRatio(std::stoul(s), eLogLevelDebug);
    std::printf("%s bytes: no logger %.2fx; in alternating rounds: info %.2fx (target 1.2) %s, debug %.2fx of"
                " direct+fprintf (target 2.0) %s\n",
                size, reporter.Time("BM_Route/" + s + "/0") / direct, info, gf::bench::Verdict(info, 1.2), debug,
                gf::bench::Verdict(debug, 2.0));
    const std::string label = s == "1024" ? "1 KB" : "1 MB";
    gf::bench::Row("dispatch " + label + ", logger at info", "direct call", info, 1.2);
    gf::bench::Row("dispatch " + label + ", logger at debug", "direct call + fprintf+fflush", debug, 2.0);
  }
  boost::system::error_code ignored;
  boost::filesystem::remove_all(home, ignored);
  return 0;
}
