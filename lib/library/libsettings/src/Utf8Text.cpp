/*
 * Decides whether bytes are valid UTF-8 and converts them from ISO-8859-1 when they are not.
 * FromBytes makes that choice for the whole string, while IsUtf8 walks it by ASCII blocks where
 * possible and by single sequences elsewhere.
 */
#include "Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace Utf8Text {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at data[i], 0 when there is none.
size_t sequenceAt(const char* data, size_t length, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(data[i + k]); };
  const unsigned char lead = byte(0);
  const size_t left = length - i;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && isContinuation(byte(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !isContinuation(byte(1)) || !isContinuation(byte(2))) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !isContinuation(byte(1)) || !isContinuation(byte(2)) ||
        !isContinuation(byte(3)))
      return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Log lines, listings and files run to megabytes of mostly ASCII: it is
// skipped a block at a time.
constexpr size_t kAsciiBlock = 64;

// Gathers the 64 bytes by OR into one word and tests the top bit of each byte, so byte order does
// not matter. The memcpy allows a block at any alignment.
bool isAsciiBlock(const char* block) {
  std::uint64_t any = 0;
  for (size_t k = 0; k < kAsciiBlock; k += sizeof any) {
    std::uint64_t word;
    std::memcpy(&word, block + k, sizeof word);
    any |= word;
  }
  return (any & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool IsUtf8(const char* data, size_t length) {
  for (size_t i = 0; i < length;) {
    // A block is tried only when 64 bytes remain, since isAsciiBlock reads them all. ASCII bytes
    // are complete characters, so the jump cannot land inside a sequence.
    if (length - i >= kAsciiBlock && isAsciiBlock(data + i)) {
      i += kAsciiBlock;
      continue;
    }
    const size_t n = sequenceAt(data, length, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Latin1ToUtf8(const char* data, size_t length) {
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The top two bits go into the lead byte and the low six into the continuation: 0xE9 becomes
      // 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string FromBytes(std::string bytes) {
  // One invalid byte turns the whole string into ISO-8859-1: in C3 A9 FF the first two bytes then
  // become two characters instead of one.
  if (IsUtf8(bytes)) return bytes;
  return Latin1ToUtf8(bytes.data(), bytes.size());
}

}  // namespace Utf8Text
