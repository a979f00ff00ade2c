/*
 * Turns timings into "ours against peer" lines. Google Benchmark hands finished runs to the
 * reporter, which prints them and stores seconds per iteration by name. A caller looks those up
 * after the runs and passes them to the first PrintRatio, or passes raw samples to the second.
 * Both end in PrintRow, which prints the line and hands the same result to Row. A missing time
 * travels as an empty optional down to there.
 */
#include "peer_ratios.h"

#include <unistd.h>

#include <cstdio>
#include <limits>
#include <utility>

#include "take_turns.h"

namespace gf::bench {

RecordingReporter::RecordingReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    // Repeated benchmarks count by their median; the others by their one run.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // Other aggregates, such as mean and stddev, are skipped too; zero iterations would make the
    // division below meaningless.
    if (run.error_occurred || run.iterations <= 0 || (run.run_type != Run::RT_Iteration && !median)) continue;
    // The first single run holds the place until a median overwrites it: runs of 3, 1 and 2 s
    // store 3, then 2.
    if (!median && times_.count(run.run_name.function_name)) continue;
    const auto iterations = static_cast<double>(run.iterations);
    // With manual time the real time is what the benchmark measured itself.
    // Keyed by the name it was registered under, without "/iterations:N" and the like.
    times_[run.run_name.function_name] = {run.real_accumulated_time / iterations,
                                    run.cpu_accumulated_time / iterations};
  }
}

std::optional<RecordingReporter::Times> RecordingReporter::Find(const std::string& name) const {
  const auto found = times_.find(name);
  if (found == times_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> RecordingReporter::Real(const std::string& name) const {
  const auto times = Find(name);
  return times ? std::optional<double>(times->real) : std::nullopt;
}

std::optional<double> RecordingReporter::Cpu(const std::string& name) const {
  const auto times = Find(name);
  return times ? std::optional<double>(times->cpu) : std::nullopt;
}

std::string FormatSeconds(double seconds) {
  struct Unit {
    double scale;
    const char* name;
  };
  // Must stay ordered from largest to smallest, as the first unit that fits wins.
  static const Unit kUnits[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  for (const auto& unit : kUnits) {
    // 0.0025 fails 1 and passes 1e-3, giving "2.50 ms". The last unit takes whatever is left, zero
    // included.
    if (seconds >= unit.scale || unit.scale == 1e-9) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f %s", seconds / unit.scale, unit.name);
      return text;
    }
  }
  return {};
}

namespace {

// "ours vs peer" or "ours, against peer": the benchmark and its peer of
// bench/run's row.
std::pair<std::string, std::string> SplitRowName(const std::string& what) {
  // " vs " is tried first, wherever it stands; the cut is at its first occurrence.
  for (const char* separator : {" vs ", ", against "}) {
    const size_t at = what.find(separator);
    if (at != std::string::npos)
      return {what.substr(0, at), what.substr(at + std::char_traits<char>::length(separator))};
  }
  return {what, std::string()};
}

void PrintRow(const std::string& what, std::optional<double> oursSeconds, std::optional<double> peerSeconds,
              double ratio, double target) {
  const auto row = SplitRowName(what);
  // Written as a negation so that NaN, which fails every comparison, also counts as not measured.
  if (!oursSeconds || !peerSeconds || !(ratio >= 0)) {
    std::printf("%-66s not measured (%s)\n", what.c_str(), oursSeconds ? "peer" : "ours");
    Row(row.first, row.second, std::numeric_limits<double>::quiet_NaN(), target);
    return;
  }
  std::printf("%-66s ours %11s  peer %11s  ratio %6.2f (target <= %.1f) %s\n", what.c_str(),
              FormatSeconds(*oursSeconds).c_str(), FormatSeconds(*peerSeconds).c_str(), ratio, target,
              Verdict(ratio, target));
  Row(row.first, row.second, ratio, target);
}

}  // namespace

void PrintRatio(const std::string& what, std::optional<double> oursSeconds,
                std::optional<double> peerSeconds, double target) {
  // A peer time of zero cannot be divided by; -1 tells PrintRow there is no ratio.
  const bool measured = oursSeconds && peerSeconds && *peerSeconds > 0;
  PrintRow(what, oursSeconds, peerSeconds, measured ? *oursSeconds / *peerSeconds : -1, target);
}

void PrintRatio(const std::string& what, const std::vector<double>& ours, const std::vector<double>& peer,
                double target) {
  const auto side = [](const std::vector<double>& times) {
    return times.empty() ? std::nullopt : std::optional<double>(median(times));
  };
  // The ratio can differ from the quotient of the two printed times: ours 1, 2, 9 against 1, 4, 3
  // has round ratios 1, 0.5, 3, so 1, while the medians give 2/3.
  PrintRow(what, side(ours), side(peer), pairedRatio(ours, peer), target);
}

}  // namespace gf::bench
