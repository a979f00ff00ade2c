/*
 * Fills a 31-word state from the seed, then produces each value by adding two state words three
 * places apart.
 */
#include "AutoKeyRandom.h"

AutoKeyRandom::AutoKeyRandom(uint32_t seed) : m_front(kSeparation), m_rear(0) {
  // Seed 0 would make the whole state zero, and every value with it.
  if (seed == 0) seed = 1;
  int32_t word = static_cast<int32_t>(seed);
  m_state[0] = word;
  // state[i] = 16807 * state[i - 1] % (2^31 - 1) without overflow (Schrage).
  for (int i = 1; i < kDegree; ++i) {
    const int64_t hi = word / 127773;
    const int64_t lo = word % 127773;
    int64_t next = 16807 * lo - 2836 * hi;
    if (next < 0) next += 2147483647;
    word = static_cast<int32_t>(next);
    m_state[i] = word;
  }
  for (int i = 0; i < kDegree * 10; ++i) Next();
}

int32_t AutoKeyRandom::Next() {
  // Added as unsigned, so overflow wraps instead of being undefined.
  const uint32_t sum = static_cast<uint32_t>(m_state[m_front]) + static_cast<uint32_t>(m_state[m_rear]);
  m_state[m_front] = static_cast<int32_t>(sum);
  const int32_t result = static_cast<int32_t>(sum >> 1);
  if (++m_front >= kDegree) {
    m_front = 0;
    // The indexes stay three apart, so both never wrap in one step.
    ++m_rear;
  } else if (++m_rear >= kDegree) {
    m_rear = 0;
  }
  return result;
}

std::string AutoKeyFromSeed(uint32_t seed) {
  AutoKeyRandom random(seed);
  std::string key(56, '\0');
  for (char& c : key) c = static_cast<char>(random.Next() % 93 + 33);
  return key;
}
