#pragma once

#include <cstdint>
#include <string>

// The pseudo-random sequence from which the automatic key of the settings
// file is drawn. Keys written by earlier runs (and by the other applications
// sharing the file) came from the C library's srand/rand of glibc, so this
// reproduces that sequence exactly (the additive feedback generator of
// random(), state of 31 words) while keeping its state private: other
// threads' rand() cannot disturb it and it never changes with the platform.
class AutoKeyRandom {
 public:
  explicit AutoKeyRandom(uint32_t seed);
  // The next value, 0 to 2^31 - 1, as rand() would give it.
  int32_t Next();

 private:
  static constexpr int kDegree = 31;
  static constexpr int kSeparation = 3;
  int32_t m_state[kDegree];
  int m_front;
  int m_rear;
};

// 56 printable characters from "!" to "}": each the next value mod 93 plus 33.
std::string AutoKeyFromSeed(uint32_t seed);
