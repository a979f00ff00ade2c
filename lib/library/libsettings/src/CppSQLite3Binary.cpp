/*
 * Turns bytes into zero-terminated text and back. The encoder subtracts one offset from every
 * byte, stores that offset as the first character, and writes the results 0, 1 and 39 as two-byte
 * escapes starting with 1. CppSQLite3Binary keeps a single buffer that is raw or encoded, as
 * mbEncoded says, and converts it when a getter wants the other form.
 */
#include "CppSQLite3Binary.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CppSQLite3Exception.h"

namespace {

// Bytes that may not appear in the encoded text, relative to the offset.
constexpr int kQuote = 39;

// Finds the offset needing the fewest escapes: for offset e, the bytes e, e+1 and e+39 (modulo
// 256) become 0, 1 and 39. Offsets 0 and 39 are ruled out because the offset itself is part of the
// text.
int chooseOffset(const unsigned char* in, int n) {
  int counts[256] = {0};
  for (int i = 0; i < n; ++i) ++counts[in[i]];
  int best = 0;
  int bestSum = n;
  for (int e = 1; e < 256; ++e) {
    if (e == kQuote) continue;
    const int sum = counts[e] + counts[(e + 1) & 0xff] + counts[(e + kQuote) & 0xff];
    if (sum < bestSum) {
      bestSum = sum;
      best = e;
      if (sum == 0) break;
    }
  }
  return best;
}

}  // namespace

int sqlite3_encode_binary(const unsigned char* in, int n, unsigned char* out) {
  // A lone offset character stands for empty input; the decoder finds no data after it and returns
  // 0.
  if (n <= 0) {
    out[0] = 'x';
    out[1] = 0;
    return 1;
  }
  const int e = chooseOffset(in, n);
  out[0] = static_cast<unsigned char>(e);
  int j = 1;
  for (int i = 0; i < n; ++i) {
    // The bytes 0 and 39 get offset 1 and become 255 and 38, so the text is 1, 255, 38 with no
    // escape.
    const int c = (in[i] - e) & 0xff;
    if (c == 0) {
      out[j++] = 1;
      out[j++] = 1;
    } else if (c == 1) {
      out[j++] = 1;
      out[j++] = 2;
    } else if (c == kQuote) {
      out[j++] = 1;
      out[j++] = 3;
    } else {
      out[j++] = static_cast<unsigned char>(c);
    }
  }
  out[j] = 0;
  return j;
}

int sqlite3_decode_binary(const unsigned char* in, unsigned char* out) {
  const int e = in[0];
  int i = 1;
  int j = 0;
  // Reading starts one byte ahead of writing and never falls behind, which is what lets both share
  // a buffer.
  while (in[i]) {
    int c = in[i++];
    if (c == 1) {
      const int esc = in[i++];
      if (esc == 1) {
        c = 0;
      } else if (esc == 2) {
        c = 1;
      } else if (esc == 3) {
        c = kQuote;
      } else {
        return -1;
      }
    }
    out[j++] = static_cast<unsigned char>((c + e) & 0xff);
  }
  return j;
}

CppSQLite3Binary::~CppSQLite3Binary() { clear(); }

void CppSQLite3Binary::clear() {
  std::free(mpBuf);
  mpBuf = nullptr;
  mnBinaryLen = 0;
  mnBufferLen = 0;
}

unsigned char* CppSQLite3Binary::allocBuffer(int nLen) {
  clear();
  mnBinaryLen = nLen;
  // Sized for the later encoding: 508 bytes need at most 6 escapes, plus offset and terminator,
  // 516 in all, and get 517.
  mnBufferLen = 3 + (257 * nLen) / 254;
  mpBuf = static_cast<unsigned char*>(std::malloc(mnBufferLen));
  if (!mpBuf) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
  mbEncoded = false;
  return mpBuf;
}

// pBuf must not point into this object's own buffer, which is freed before the copy.
void CppSQLite3Binary::setBinary(const unsigned char* pBuf, int nLen) {
  mpBuf = allocBuffer(nLen);
  if (nLen > 0) std::memcpy(mpBuf, pBuf, nLen);
}

void CppSQLite3Binary::setEncoded(const unsigned char* pBuf) {
  clear();
  mnEncodedLen = static_cast<int>(std::strlen(reinterpret_cast<const char*>(pBuf)));
  mnBufferLen = mnEncodedLen + 1;
  mpBuf = static_cast<unsigned char*>(std::malloc(mnBufferLen));
  if (!mpBuf) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
  std::memcpy(mpBuf, pBuf, mnBufferLen);
  mbEncoded = true;
}

const unsigned char* CppSQLite3Binary::getEncoded() {
  if (!mpBuf) allocBuffer(0);
  if (!mbEncoded) {
    // Encoding can't run in place, since escapes would overwrite input not yet read.
    std::vector<unsigned char> raw(mpBuf, mpBuf + mnBinaryLen);
    mnEncodedLen = sqlite3_encode_binary(raw.data(), mnBinaryLen, mpBuf);
    mbEncoded = true;
  }
  return mpBuf;
}

// Decodes in the shared buffer, so a pointer obtained earlier from getEncoded no longer shows the
// encoded text. Null when nothing was set.
const unsigned char* CppSQLite3Binary::getBinary() {
  if (mbEncoded) {
    mnBinaryLen = sqlite3_decode_binary(mpBuf, mpBuf);
    if (mnBinaryLen == -1) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot decode binary");
    mbEncoded = false;
  }
  return mpBuf;
}

int CppSQLite3Binary::getBinaryLength() {
  getBinary();
  return mnBinaryLen;
}
