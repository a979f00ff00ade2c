#pragma once

// Pointer moves for xdotool. Its synced move ("mousemove --sync") waits for
// the pointer to leave the place it was at: sent to the place the pointer
// already is, it waits 15 s in vain. The steps below go beside the target
// first, in the same run (one X connection, so in order), which makes the
// synced move a real one wherever the pointer was.

#include <string>
#include <vector>

namespace gf::test {

// xdotool steps that leave the pointer at x, y (relative to the window
// when one is given), once X has moved it there.
inline std::vector<std::string> pointerTo(int x, int y, const std::string& window = {}) {
  const std::string beside = std::to_string(x > 0 ? x - 1 : x + 1);
  const std::string toX = std::to_string(x);
  const std::string toY = std::to_string(y);
  std::vector<std::string> steps = {"mousemove"};
  if (!window.empty()) steps.insert(steps.end(), {"--window", window});
  steps.insert(steps.end(), {beside, toY, "mousemove"});
  if (!window.empty()) steps.insert(steps.end(), {"--window", window});
  steps.insert(steps.end(), {"--sync", toX, toY});
  return steps;
}

// The same, then a click of the first button.
inline std::vector<std::string> clickAt(int x, int y, const std::string& window = {}) {
  std::vector<std::string> steps = pointerTo(x, y, window);
  steps.insert(steps.end(), {"click", "1"});
  return steps;
}

// The same, then the first button pressed and held.
inline std::vector<std::string> pressAt(int x, int y, const std::string& window = {}) {
  std::vector<std::string> steps = pointerTo(x, y, window);
  steps.insert(steps.end(), {"mousedown", "1"});
  return steps;
}

}  // namespace gf::test
