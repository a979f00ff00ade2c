// Decodes a stored script (Base64 text of Blowfish ECB cipher text) the way
// the editor page's scripts are decoded, and writes the clear text.
// Usage: decode_vs_openssl_driver BASE64_FILE KEY_TEXT CLEAR_LENGTH OUT_FILE RUNS
// Prints the median wall time of RUNS decodings in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Utils/EncodeHelper.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s BASE64_FILE KEY_TEXT CLEAR_LENGTH OUT_FILE RUNS\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = argv[2];
  const unsigned long length = std::strtoul(argv[3], nullptr, 10);
  const int runs = std::max(1, std::atoi(argv[5]));

  std::vector<double> micros;
  std::string clear;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    clear = EncodeHelper::decryptBlowfish(EncodeHelper::decodeBase64(stored), key, length);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::ofstream(argv[4], std::ios::binary) << clear;
  std::sort(micros.begin(), micros.end());
  std::printf("%.0f\n", micros[micros.size() / 2]);
  return 0;
}
