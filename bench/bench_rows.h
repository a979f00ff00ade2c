#pragma once

// What every benchmark hands to bench/run: one row per ratio it measured,
// and whether bench/run asked for the quick smoke run.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace gf::bench {

// bench/run --quick sets GF_BENCH_QUICK: each side runs once on small input.
inline bool Quick() {
  const char* value = std::getenv("GF_BENCH_QUICK");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

inline int Runs(int full) { return Quick() ? 1 : full; }

inline const char* Verdict(double ratio, double target) { return ratio <= target ? "ok" : "OVER TARGET"; }

// Appends "benchmark<TAB>peer<TAB>ratio<TAB>target" to the file named by
// GF_BENCH_ROWS (bench/run's table); nothing when it is not set.
inline void Row(const std::string& benchmark, const std::string& peer, double ratio, double target) {
  const char* path = std::getenv("GF_BENCH_ROWS");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s\t%s\t%.4f\t%.4f\n", benchmark.c_str(), peer.c_str(), ratio, target);
  std::fclose(file);
}

// A row without a target: bench/run prints it for the record and never
// judges it.
inline void Record(const std::string& benchmark, const std::string& peer, double ratio) {
  Row(benchmark, peer, ratio, std::numeric_limits<double>::quiet_NaN());
}

}  // namespace gf::bench
