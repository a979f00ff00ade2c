#pragma once

// What the benchmarks that race a peer share: a console reporter that also
// keeps each result, and one line per ratio with its target.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_rows.h"

namespace gf::bench {

// Prints as the console reporter does (colours only on a terminal) and
// keeps, by the name a benchmark was registered under, the real and CPU
// seconds of one iteration: the median of its repetitions when it has more
// than one.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter();

  struct Times {
    double real = 0;
    double cpu = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override;
  std::optional<Times> Find(const std::string& name) const;
  std::optional<double> Real(const std::string& name) const;
  std::optional<double> Cpu(const std::string& name) const;

 private:
  std::map<std::string, Times> times_;
};

// "what  ours X  peer Y  ratio R (target <= T) ok|OVER"; a side that was not
// measured (filtered out, failed) says so instead of a ratio.
void PrintRatio(const std::string& what, std::optional<double> oursSeconds,
                std::optional<double> peerSeconds, double target);

// The same line from samples taken in rounds (takeTurns): the times are
// each side's median, the ratio the median of the rounds' own.
void PrintRatio(const std::string& what, const std::vector<double>& ours, const std::vector<double>& peer,
                double target);

// Seconds in the unit that reads best (s, ms, us, ns).
std::string FormatSeconds(double seconds);

}  // namespace gf::bench
