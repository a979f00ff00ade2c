#pragma once

#include <cstddef>
#include <cstdint>

#include <openssl/blowfish.h>

// One 64-bit block; bytes map to the words big-endian.
struct SBlock {
  SBlock(uint32_t l = 0, uint32_t r = 0) : m_uil(l), m_uir(r) {}
  uint32_t m_uil;
  uint32_t m_uir;
};

// Blowfish with ECB, CBC and 64-bit CFB over whole blocks. OpenSSL supplies
// the key schedule and the block function; the modes are ours because the
// stored format treats a trailing partial block differently from OpenSSL's.
class CBlowFish {
 public:
  enum { ECB = 0, CBC = 1, CFB = 2 };

  // Only the first 56 key bytes take effect. An empty key is refused
  // (std::invalid_argument): there would be nothing to key the cipher with.
  CBlowFish(const unsigned char* ucKey, size_t keysize, const SBlock& roChain = SBlock());

  void Encrypt(SBlock& block) const;
  void Decrypt(SBlock& block) const;

  // Every call chains from the initial block, so calls are independent.
  void Encrypt(unsigned char* buf, size_t n, int iMode = ECB) const;
  void Decrypt(unsigned char* buf, size_t n, int iMode = ECB) const;
  void Encrypt(const unsigned char* in, unsigned char* out, size_t n, int iMode = ECB) const;
  void Decrypt(const unsigned char* in, unsigned char* out, size_t n, int iMode = ECB) const;

 private:
  void CheckLength(size_t n) const;

  SBlock m_oChain0;
  SBlock m_oChain;
  BF_KEY m_key;
};
