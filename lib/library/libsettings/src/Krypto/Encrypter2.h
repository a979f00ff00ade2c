#pragma once

#include <cstddef>
#include <memory>
#include <string>

class CBlowFish;

// Text <-> printable cipher text, in the format every application sharing the
// settings file reads: plain + 1..8 bytes 0x03 -> Blowfish CFB-64 with a zero
// initial block -> Base64 without line breaks.
class CEncrypter2 {
 public:
  // An empty key makes no cipher: both operations then answer "".
  explicit CEncrypter2(const std::string& key);
  // Always makes the cipher; the key must not be empty.
  CEncrypter2(const unsigned char* key, size_t keyLength);
  ~CEncrypter2();
  CEncrypter2(const CEncrypter2&) = delete;
  CEncrypter2& operator=(const CEncrypter2&) = delete;

  std::string Encrypt(const std::string& text) const;
  // Cut at the first byte 0x03, so a text holding one comes back shortened.
  std::string DeEncrypt(const std::string& text) const;

  const std::string& GetKey() const { return m_key; }

 private:
  std::string m_key;
  std::unique_ptr<CBlowFish> m_cipher;
};
