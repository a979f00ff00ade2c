#pragma once

// Every deadline a test waits for stretches by one factor on a busy machine:
// the test command sets GF_TEST_TIME_SCALE from the load per core (1 when it
// is unset, at most 10). A condition met early still ends the wait at once.
#include <chrono>
#include <cstdlib>
#include <thread>

namespace gf::test {

inline double timeScale() {
  static const double scale = [] {
    const char* text = std::getenv("GF_TEST_TIME_SCALE");
    const double value = text != nullptr ? std::strtod(text, nullptr) : 1.0;
    return value >= 1.0 && value <= 10.0 ? value : 1.0;
  }();
  return scale;
}

// The limit as this machine needs it.
template <typename Rep, typename Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> limit) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double, std::milli>(limit) * timeScale());
}

// Asks until the condition holds or the limit, as this machine needs it,
// has passed; for what nothing signals (another process's file, a state
// read from outside). True when it held. A question that costs the program
// asked (a walk of its accessible tree, a program started to ask X) is
// asked less often: a longer step.
template <typename Condition, typename Rep, typename Period>
bool waitUntil(Condition holds, std::chrono::duration<Rep, Period> limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + scaled(limit);
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace gf::test
