/*
 * Encodes and decodes Base64 on top of OpenSSL's block functions, adding line breaks, size checks
 * and tolerance for foreign characters around them. Both directions compute the needed size first,
 * return it when no destination is given, and refuse a smaller buffer. The short forms call the
 * full ones with default settings.
 */
#include "b64.h"

#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>

const char b64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

struct ErrorString {
  B64_RC code;
  const char* text;
  size_t length;
};

// The length leaves out the closing zero byte; sizeof gives it only for string literals, not for
// pointers.
#define B64_ERROR(code, text) {code, text, sizeof(text) - 1}
const ErrorString kErrors[] = {
    B64_ERROR(B64_RC_OK, "Operation was successful"),
    B64_ERROR(B64_RC_INSUFFICIENT_BUFFER, "The given translation buffer was not of sufficient size"),
    B64_ERROR(B64_RC_TRUNCATED_INPUT,
              "The input did not represent a fully formed stream of octet couplings"),
    B64_ERROR(B64_RC_DATA_ERROR, "Invalid data"),
};
#undef B64_ERROR

const ErrorString* FindError(B64_RC code) {
  for (const auto& e : kErrors)
    if (e.code == code) return &e;
  return nullptr;
}

void SetRc(B64_RC* rc, B64_RC value) {
  if (rc) *rc = value;
}

// Line length in characters, 0 for none, -1 when the flags are not allowed.
int LineLength(unsigned flags, int lineLen) {
  switch (flags & B64_LINE_MASK) {
    case B64_LINE_FROM_PARAM:
      if (lineLen < 0) return 64;
      // Rounds down to whole groups of four: 10 gives 8, and 3 gives 0, which means no line
      // breaks.
      return lineLen - lineLen % 4;
    case B64_LINE_NONE: return 0;
    case B64_LINE_64: return 64;
    case B64_LINE_76: return 76;
    default: return -1;
  }
}

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\b' || c == '\v'; }

// An upper bound that counts every input character, line breaks and padding included: 5 characters
// ask for 6 bytes.
size_t NeededDecodeSize(size_t srcLen) { return 3 * ((srcLen + 3) / 4); }

}  // namespace

size_t b64_encode(const void* src, size_t srcSize, char* dest, size_t destLen) {
  return b64_encode2(src, srcSize, dest, destLen, B64_LINE_FROM_PARAM, 0, nullptr);
}

size_t b64_encode2(const void* src, size_t srcSize, char* dest, size_t destLen, unsigned flags,
                   int lineLen, B64_RC* rc) {
  SetRc(rc, B64_RC_OK);
  const int line = LineLength(flags, lineLen);
  if (line < 0) {
    SetRc(rc, B64_RC_DATA_ERROR);
    return 0;
  }
  const size_t plain = 4 * ((srcSize + 2) / 3);
  size_t needed = plain;
  // Adds two characters for each break between lines. 100 bytes make 136 characters; at 64 per
  // line that is three lines, two breaks and 140 in total.
  if (line > 0 && plain > 0) needed += 2 * ((plain + line - 1) / line - 1);
  if (!dest) return needed;
  if (destLen < needed) {
    SetRc(rc, B64_RC_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (srcSize == 0) return 0;

  // EVP_EncodeBlock writes a closing zero byte the caller's buffer need not hold.
  std::vector<unsigned char> text(plain + 1);
  EVP_EncodeBlock(text.data(), static_cast<const unsigned char*>(src), static_cast<int>(srcSize));
  if (line == 0) {
    std::memcpy(dest, text.data(), plain);
    return plain;
  }
  size_t written = 0;
  for (size_t i = 0; i < plain; i += line) {
    const size_t chunk = plain - i < size_t(line) ? plain - i : size_t(line);
    std::memcpy(dest + written, text.data() + i, chunk);
    written += chunk;
    // The second test leaves the last line without a break, in agreement with the size computed
    // above.
    if (written + 2 <= destLen && i + chunk < plain) {
      dest[written++] = '\r';
      dest[written++] = '\n';
    }
  }
  return written;
}

size_t b64_decode(const char* src, size_t srcLen, void* dest, size_t destSize) {
  return b64_decode2(src, srcLen, dest, destSize, 0, nullptr, nullptr);
}

// Collects characters into groups of four, decodes the unpadded groups in one call and a padded
// one separately. Decoding ends at the first padded group, and whatever follows it is ignored.
size_t b64_decode2(const char* src, size_t srcLen, void* dest, size_t destSize, unsigned flags,
                   const char** badChar, B64_RC* rc) {
  SetRc(rc, B64_RC_OK);
  if (badChar) *badChar = nullptr;
  const size_t needed = NeededDecodeSize(srcLen);
  if (!dest) return needed;
  // Checked against the bound, not the real result, so a buffer that would just fit the decoded
  // bytes can still be refused.
  if (destSize < needed) {
    SetRc(rc, B64_RC_INSUFFICIENT_BUFFER);
    return 0;
  }

  std::string groups;  // complete groups without padding
  groups.reserve(srcLen);
  std::string group;   // the group being collected
  size_t pads = 0;
  for (size_t i = 0; i < srcLen; ++i) {
    const char c = src[i];
    if (IsAlphabet(c) || c == '=') {
      if (c == '=') ++pads;
      // "=" stands for the value 0.
      group.push_back(c == '=' ? 'A' : c);
      if (group.size() < 4) continue;
      if (pads > 0) break;
      groups += group;
      group.clear();
      continue;
    }
    // Carriage return and line feed are skipped under any flags. Blanks obey only their own flag,
    // other foreign characters only B64_STOP_ON_UNKNOWN_CHAR; without the flag they are skipped.
    const bool stop = IsBlank(c) ? (flags & B64_STOP_ON_BLANK) != 0
                                 : (c != '\r' && c != '\n' && (flags & B64_STOP_ON_UNKNOWN_CHAR));
    if (stop) {
      SetRc(rc, B64_RC_DATA_ERROR);
      if (badChar) *badChar = src + i;
      return 0;
    }
  }

  auto* out = static_cast<unsigned char*>(dest);
  size_t written = 0;
  if (!groups.empty()) {
    written = static_cast<size_t>(EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(groups.data()),
                                                  static_cast<int>(groups.size())));
  }
  // A full group is left over only when padding ended the loop, as unpadded ones were moved to
  // groups.
  if (group.size() == 4 && pads > 0) {
    unsigned char last[3];
    EVP_DecodeBlock(last, reinterpret_cast<const unsigned char*>(group.data()), 4);
    // "TWE=" has one pad and keeps two bytes, "TQ==" has two and keeps one. Decoding into a local
    // array keeps the filler bytes out of the destination.
    const size_t keep = pads >= 2 ? 1 : 2;
    std::memcpy(out + written, last, keep);
    written += keep;
  }
  return written;
}

// An unknown code gives an empty text, and b64_getErrorStringLength gives 0 for it.
const char* b64_getErrorString(B64_RC code) {
  const ErrorString* e = FindError(code);
  return e ? e->text : "";
}

size_t b64_getErrorStringLength(B64_RC code) {
  const ErrorString* e = FindError(code);
  return e ? e->length : 0;
}
