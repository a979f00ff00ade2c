// The BF_* block functions are deprecated in OpenSSL 3 but still the plain
// way to reach Blowfish without loading the legacy provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "BlowFish.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kMaxKeyBytes = 56;

// The first byte is the most significant: 01 02 03 04 gives the left word 0x01020304. BlockToBytes
// must mirror this order.
SBlock BytesToBlock(const unsigned char* p) {
  return SBlock((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3],
                (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7]);
}

void BlockToBytes(const SBlock& b, unsigned char* p) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(b.m_uil >> (24 - 8 * i));
    p[4 + i] = static_cast<unsigned char>(b.m_uir >> (24 - 8 * i));
  }
}

SBlock Xor(const SBlock& a, const SBlock& b) { return SBlock(a.m_uil ^ b.m_uil, a.m_uir ^ b.m_uir); }

}  // namespace

CBlowFish::CBlowFish(const unsigned char* ucKey, size_t keysize, const SBlock& roChain)
    : m_oChain0(roChain), m_oChain(roChain) {
  if (!ucKey || keysize == 0) {
    std::fputs("Incorrect key length", stderr);
    throw std::invalid_argument("Incorrect key length");
  }
  const size_t used = keysize < kMaxKeyBytes ? keysize : kMaxKeyBytes;
  BF_set_key(&m_key, static_cast<int>(used), ucKey);
}

void CBlowFish::Encrypt(SBlock& block) const {
  BF_LONG data[2] = {block.m_uil, block.m_uir};
  BF_encrypt(data, &m_key);
  block.m_uil = static_cast<uint32_t>(data[0]);
  block.m_uir = static_cast<uint32_t>(data[1]);
}

void CBlowFish::Decrypt(SBlock& block) const {
  BF_LONG data[2] = {block.m_uil, block.m_uir};
  BF_decrypt(data, &m_key);
  block.m_uil = static_cast<uint32_t>(data[0]);
  block.m_uir = static_cast<uint32_t>(data[1]);
}

// Only prints a message; the callers carry on with the whole blocks. With n = 12 the first 8 bytes
// are processed and the last 4 stay as they were.
void CBlowFish::CheckLength(size_t n) const {
  if (n == 0 || n % 8 != 0) std::fputs("Incorrect buffer length", stdout);
}

void CBlowFish::Encrypt(unsigned char* buf, size_t n, int iMode) const {
  CheckLength(n);
  // A local copy, so the member keeps the initial block for the next call.
  SBlock chain = m_oChain;
  for (size_t off = 0; off + 8 <= n; off += 8) {
    SBlock work = BytesToBlock(buf + off);
    if (iMode == CBC) {
      work = Xor(work, chain);
      Encrypt(work);
      chain = work;
    } else if (iMode == CFB) {
      // CFB enciphers the previous cipher block and XORs the result with the text; the text itself
      // never goes through the block function.
      Encrypt(chain);
      work = Xor(work, chain);
      chain = work;
    } else {
      Encrypt(work);
    }
    BlockToBytes(work, buf + off);
  }
}

void CBlowFish::Decrypt(unsigned char* buf, size_t n, int iMode) const {
  CheckLength(n);
  SBlock chain = m_oChain;
  for (size_t off = 0; off + 8 <= n; off += 8) {
    // Kept aside because the buffer is overwritten in place, while the next block has to chain
    // from the cipher text, not from the recovered text.
    const SBlock crypt = BytesToBlock(buf + off);
    SBlock work = crypt;
    if (iMode == CBC) {
      Decrypt(work);
      work = Xor(work, chain);
      chain = crypt;
    } else if (iMode == CFB) {
      // Encrypt is right here too: decryption must rebuild the same mask that encryption XORed in,
      // and a second XOR removes it.
      Encrypt(chain);
      work = Xor(crypt, chain);
      chain = crypt;
    } else {
      Decrypt(work);
    }
    BlockToBytes(work, buf + off);
  }
}

void CBlowFish::Encrypt(const unsigned char* in, unsigned char* out, size_t n, int iMode) const {
  // Copies first and then works in place. memmove allows the two buffers to overlap, and a
  // trailing partial block arrives in out unchanged.
  if (in != out && n > 0) std::memmove(out, in, n);
  Encrypt(out, n, iMode);
}

void CBlowFish::Decrypt(const unsigned char* in, unsigned char* out, size_t n, int iMode) const {
  if (in != out && n > 0) std::memmove(out, in, n);
  Decrypt(out, n, iMode);
}
