/*
 * Turns text into printable cipher text and back. Encrypt pads, enciphers and Base64-encodes;
 * DeEncrypt decodes, deciphers and cuts the padding off. Both share the cipher built in the
 * constructor, which no call alters.
 */
#include "Encrypter2.h"

#include <algorithm>
#include <vector>

#include "../b64/b64.h"
#include "BlowFish.h"

namespace {

constexpr unsigned char kPad = 0x03;

// Gives 16 for 13 and 16 for 16. The cipher skips a trailing partial block, so DeEncrypt needs a
// buffer of whole blocks.
size_t RoundUpToBlock(size_t n) { return (n + 7) / 8 * 8; }

}  // namespace

CEncrypter2::CEncrypter2(const std::string& key) : m_key(key) {
  if (!m_key.empty())
    m_cipher = std::make_unique<CBlowFish>(reinterpret_cast<const unsigned char*>(m_key.data()),
                                           m_key.size());
}

CEncrypter2::CEncrypter2(const unsigned char* key, size_t keyLength)
    : m_key(reinterpret_cast<const char*>(key), keyLength),
      m_cipher(std::make_unique<CBlowFish>(key, keyLength)) {}

CEncrypter2::~CEncrypter2() = default;

std::string CEncrypter2::Encrypt(const std::string& text) const {
  if (!m_cipher || text.empty()) return "";
  // A text filling whole blocks still gets a full block of padding.
  const size_t padded = text.size() - text.size() % 8 + 8;
  // Prefilled with the pad byte, so copying the text leaves the padding behind it: 5 bytes become
  // 8, and 8 become 16.
  std::vector<unsigned char> buf(padded, kPad);
  std::copy(text.begin(), text.end(), buf.begin());
  m_cipher->Encrypt(buf.data(), buf.size(), CBlowFish::CFB);

  // A null destination only asks for the size needed; the second call does the encoding.
  const size_t size = b64_encode(buf.data(), buf.size(), nullptr, 0);
  std::string out(size, '\0');
  const size_t written = b64_encode(buf.data(), buf.size(), out.data(), out.size());
  out.resize(written);
  return out;
}

std::string CEncrypter2::DeEncrypt(const std::string& text) const {
  if (!m_cipher || text.empty()) return "";
  const size_t decodedSize = b64_decode(text.data(), text.size(), nullptr, 0);
  // Bytes the decoder does not write (skipped characters) read as padding.
  std::vector<unsigned char> buf(RoundUpToBlock(decodedSize), kPad);
  b64_decode(text.data(), text.size(), buf.data(), decodedSize);
  m_cipher->Decrypt(buf.data(), buf.size(), CBlowFish::CFB);

  const size_t limit = decodedSize - 1;
  size_t end = 0;
  while (end < limit && buf[end] != kPad) ++end;
  return std::string(reinterpret_cast<const char*>(buf.data()), end);
}
