#pragma once

// How a benchmark that races a peer takes its runs: rounds of the sides
// back to back, taking turns to go first, and the median of the rounds' own
// ratios.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace gf::bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs the sides back to back, `rounds` times, the side that goes first
// turning round by round: a change of the machine's load then falls on
// every side alike, and none always follows the same one. Each side keeps
// its own results; one that returns false ends the rounds, and so false.
inline bool takeTurns(int rounds, const std::vector<std::function<bool()>>& sides) {
  for (int round = 0; round < rounds; ++round)
    for (size_t i = 0; i < sides.size(); ++i)
      if (!sides[(i + static_cast<size_t>(round)) % sides.size()]()) return false;
  return true;
}

// The median of the rounds' own ratios ours[i] / peer[i]: the two times of
// a round see one load, where two medians taken apart see different ones.
// Rounds without a positive time on both sides are left out; NaN when none
// is left.
inline double pairedRatio(const std::vector<double>& ours, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(ours.size(), peer.size()); ++i)
    if (ours[i] >= 0 && peer[i] > 0) ratios.push_back(ours[i] / peer[i]);
  return ratios.empty() ? std::numeric_limits<double>::quiet_NaN() : median(ratios);
}

}  // namespace gf::bench
