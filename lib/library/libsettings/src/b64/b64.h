#pragma once

#include <cstddef>

// Standard Base64 (RFC 4648 alphabet, "=" padding) over byte buffers.
// Each coding function called without a destination returns the size it needs.

enum B64_RC {
  B64_RC_OK = 0,
  B64_RC_INSUFFICIENT_BUFFER = 1,
  B64_RC_TRUNCATED_INPUT = 2,
  B64_RC_DATA_ERROR = 3,
};

// Flags: the low four bits choose the encoder's line length.
enum : unsigned {
  B64_LINE_FROM_PARAM = 0x0,
  B64_LINE_NONE = 0x1,
  B64_LINE_64 = 0x2,
  B64_LINE_76 = 0x3,
  B64_LINE_MASK = 0xf,
  // Decoding stops (data error) at a character outside the alphabet.
  B64_STOP_ON_UNKNOWN_CHAR = 0x100,
  // Decoding stops at a blank, tab, backspace or vertical tab.
  B64_STOP_ON_BLANK = 0x200,
};

extern const char b64_chars[];

size_t b64_encode(const void* src, size_t srcSize, char* dest, size_t destLen);
// lineLen is used with B64_LINE_FROM_PARAM: 0 none, a positive multiple of 4,
// or negative for 64. Lines end in "\r\n"; the text never ends in one.
size_t b64_encode2(const void* src, size_t srcSize, char* dest, size_t destLen, unsigned flags,
                   int lineLen, B64_RC* rc);

size_t b64_decode(const char* src, size_t srcLen, void* dest, size_t destSize);
size_t b64_decode2(const char* src, size_t srcLen, void* dest, size_t destSize, unsigned flags,
                   const char** badChar, B64_RC* rc);

const char* b64_getErrorString(B64_RC code);
size_t b64_getErrorStringLength(B64_RC code);
