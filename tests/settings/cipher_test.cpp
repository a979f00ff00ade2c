#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Krypto/AutoKeyRandom.h"
#include "Krypto/BlowFish.h"
#include "Krypto/Encrypter2.h"
#include "SettingsTestSupport.h"
#include "b64/b64.h"

namespace {

const std::string kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123";

std::string Hex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::vector<unsigned char> Unhex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(BlowFish, PublishedEcbVectors) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
  };
  for (const auto& c : cases) {
    const auto key = Unhex(c.key);
    auto data = Unhex(c.plain);
    const CBlowFish bf(key.data(), key.size());
    bf.Encrypt(data.data(), data.size(), CBlowFish::ECB);
    EXPECT_EQ(Hex(data.data(), data.size()), c.cipher) << c.key;
    bf.Decrypt(data.data(), data.size(), CBlowFish::ECB);
    EXPECT_EQ(Hex(data.data(), data.size()), c.plain) << c.key;
  }
}

TEST(BlowFish, ModesRoundTripAndLeaveAPartialBlockAlone) {
  const auto key = Unhex("0123456789ABCDEFF0E1D2C3B4A59687");
  const CBlowFish bf(key.data(), key.size(), SBlock(0xFEDCBA98, 0x76543210));
  for (int mode : {CBlowFish::ECB, CBlowFish::CBC, CBlowFish::CFB}) {
    std::vector<unsigned char> data(27);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    const auto original = data;
    testing::internal::CaptureStdout();
    bf.Encrypt(data.data(), data.size(), mode);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Incorrect buffer length") << mode;
    EXPECT_NE(std::vector<unsigned char>(data.begin(), data.begin() + 24),
              std::vector<unsigned char>(original.begin(), original.begin() + 24));
    EXPECT_EQ(std::vector<unsigned char>(data.begin() + 24, data.end()),
              std::vector<unsigned char>(original.begin() + 24, original.end()));
    // Calls do not chain into each other.
    auto again = original;
    testing::internal::CaptureStdout();
    bf.Encrypt(again.data(), again.size(), mode);
    bf.Decrypt(again.data(), again.size(), mode);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(again, original) << mode;
  }
}

TEST(BlowFish, OnlyTheFirst56KeyBytesCount) {
  std::string longKey;
  for (int i = 0; i < 80; ++i) longKey += static_cast<char>('0' + i % 75);
  std::string other = longKey.substr(0, 56) + std::string(24, 'z');
  const CEncrypter2 a(longKey), b(other), c(longKey.substr(0, 56));
  EXPECT_EQ(a.Encrypt("same text"), b.Encrypt("same text"));
  EXPECT_EQ(a.Encrypt("same text"), c.Encrypt("same text"));
  EXPECT_NE(a.Encrypt("same text"), CEncrypter2(longKey.substr(0, 55)).Encrypt("same text"));
}

TEST(BlowFish, EmptyKeyIsRefused) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(CBlowFish(reinterpret_cast<const unsigned char*>(""), 0), std::invalid_argument);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Incorrect key length");
}

TEST(Encrypter2, KnownCipherTexts) {
  const CEncrypter2 enc(kKey);
  EXPECT_EQ(enc.Encrypt("secret"), "EktHTZudJmc=");
  EXPECT_EQ(enc.Encrypt("12345678"), "UBwXC8vfElxf5XW1UmMtuQ==");
  EXPECT_EQ(enc.DeEncrypt("EktHTZudJmc="), "secret");
  // Skipped characters do not count.
  EXPECT_EQ(enc.DeEncrypt("Ekt HTZu\r\ndJmc=\n"), "secret");
  EXPECT_EQ(enc.Encrypt(""), "");
  EXPECT_EQ(enc.DeEncrypt(""), "");
  EXPECT_EQ(enc.GetKey(), kKey);
  const CEncrypter2 none("");
  EXPECT_EQ(none.Encrypt("x"), "");
  EXPECT_EQ(none.DeEncrypt("EktHTZudJmc="), "");
}

TEST(Encrypter2, LengthsAndTheCutAtByte3) {
  const CEncrypter2 enc(kKey);
  const struct {
    size_t length;
    size_t cipherLength;
  } cases[] = {{1, 12}, {7, 12}, {8, 24}, {15, 24}, {16, 32}, {23, 32}};
  for (const auto& c : cases) {
    const std::string plain(c.length, 'p');
    const std::string cipher = enc.Encrypt(plain);
    EXPECT_EQ(cipher.size(), c.cipherLength) << c.length;
    EXPECT_EQ(enc.DeEncrypt(cipher), plain) << c.length;
    EXPECT_EQ(enc.Encrypt(plain), cipher) << "same text, same key, same cipher text";
  }
  EXPECT_EQ(enc.DeEncrypt(enc.Encrypt(std::string("ab\x03" "cd"))), "ab");
}

// The cipher side of the oracle: python3-cryptography's Blowfish in CFB mode.
const char* kOracle = R"(
import base64, sys, warnings
warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def bf(key, data, decrypt=False):
    c = Cipher(algorithms.Blowfish(key), modes.CFB(bytes(8)))
    op = c.decryptor() if decrypt else c.encryptor()
    return op.update(data) + op.finalize()
def enc(key, plain):
    if not plain: return ""
    return base64.b64encode(bf(key, plain + b"\x03" * (8 - len(plain) % 8))).decode()
def dec(key, text):
    clean = "".join(ch for ch in text if ch.isalnum() or ch in "+/=")
    size = 3 * ((len(text) + 3) // 4)
    groups = clean[:len(clean) // 4 * 4]
    raw = base64.b64decode(groups) if groups else b""
    buf = raw + b"\x03" * ((size + 7) // 8 * 8 - len(raw))
    plain = bf(key, buf, True)[:size - 1]
    return plain.split(b"\x03")[0].hex().upper()
for line in sys.stdin:
    kind, key, arg = line.rstrip("\n").split(" ", 2)
    key = bytes.fromhex(key)[:56]
    print(enc(key, bytes.fromhex(arg)) if kind == "E" else dec(key, arg))
)";

TEST(Encrypter2, MatchesTheOracle) {
  const std::vector<std::string> keys = {kKey, std::string(60, 'Q') + "tail", std::string(72, '7'),
                                         "k3y!"};
  std::vector<std::string> plains;
  const std::string source = "abcdefghijklmnopq";
  for (size_t n = 0; n <= 17; ++n) plains.push_back(source.substr(0, n));
  plains.push_back("p\xC3\xA4ss w\xC3\xB6rd");
  // Cipher texts with junk or cut short: the decoder leaves bytes unwritten.
  const std::vector<std::string> odd = {"EktHTZ!!!!!!", "EktH", "Ekt", "UBwXC8vfElxf5XW1UmMtuQ==??",
                                        "@@@@EktHTZudJmc="};

  std::ostringstream input;
  std::vector<std::string> got;
  for (const auto& key : keys) {
    const CEncrypter2 enc(key);
    const std::string keyHex = Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    for (const auto& plain : plains) {
      input << "E " << keyHex << " "
            << Hex(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) << "\n";
      got.push_back(enc.Encrypt(plain));
      EXPECT_EQ(enc.DeEncrypt(got.back()), plain);
    }
    for (const auto& text : odd) {
      input << "D " << keyHex << " " << text << "\n";
      const std::string plain = enc.DeEncrypt(text);
      got.push_back(Hex(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()));
    }
  }
  const auto result = gf::test::RunPython(kOracle, input.str());
  ASSERT_TRUE(result.finished);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::istringstream lines(result.out);
  std::string line;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << "oracle gave too few lines";
    EXPECT_EQ(got[i], line) << "case " << i;
  }
}

TEST(Base64, EncodesStandardBase64) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xff\xfe\xfd\x00", 4), "//79AA=="}};
  for (const auto& c : cases) {
    const size_t need = b64_encode(c.in.data(), c.in.size(), nullptr, 0);
    std::string out(need, '\0');
    EXPECT_EQ(b64_encode(c.in.data(), c.in.size(), out.data(), out.size()), c.out.size());
    EXPECT_EQ(out, c.out);
    std::string back(b64_decode(out.data(), out.size(), nullptr, 0), '\0');
    back.resize(b64_decode(out.data(), out.size(), back.data(), back.size()));
    EXPECT_EQ(back, c.in);
  }
}

TEST(Base64, LineBreaksAndShortBuffers) {
  const std::string sixty(60, 'x');
  B64_RC rc = B64_RC_DATA_ERROR;
  const size_t need = b64_encode2(sixty.data(), 60, nullptr, 0, B64_LINE_76, 0, &rc);
  EXPECT_EQ(need, 82u);
  std::string out(need, '\0');
  EXPECT_EQ(b64_encode2(sixty.data(), 60, out.data(), out.size(), B64_LINE_76, 0, &rc), 82u);
  EXPECT_EQ(rc, B64_RC_OK);
  EXPECT_EQ(out.substr(76, 2), "\r\n");
  EXPECT_EQ(out.find('\r'), 76u);

  EXPECT_EQ(b64_encode2(sixty.data(), 60, out.data(), 81, B64_LINE_76, 0, &rc), 0u);
  EXPECT_EQ(rc, B64_RC_INSUFFICIENT_BUFFER);
  char small[2];
  EXPECT_EQ(b64_decode2("YWJj", 4, small, sizeof small, 0, nullptr, &rc), 0u);
  EXPECT_EQ(rc, B64_RC_INSUFFICIENT_BUFFER);
}

TEST(Base64, DecoderFlagsDecideOnStrayCharacters) {
  const std::string text = "YW Jj\r\nZA==";
  char out[16];
  const char* bad = nullptr;
  B64_RC rc = B64_RC_OK;
  ASSERT_EQ(b64_decode2(text.data(), text.size(), out, sizeof out, 0, &bad, &rc), 4u);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(b64_decode2(text.data(), text.size(), out, sizeof out, B64_STOP_ON_BLANK, &bad, &rc), 0u);
  EXPECT_EQ(rc, B64_RC_DATA_ERROR);
  EXPECT_EQ(bad, text.data() + 2);
  // Line ends are always skipped; other strangers only stop with their flag.
  const std::string stranger = "YWJj\r\n!ZA==";
  EXPECT_EQ(b64_decode2(stranger.data(), stranger.size(), out, sizeof out, B64_STOP_ON_BLANK, &bad,
                        &rc),
            4u);
  EXPECT_EQ(b64_decode2(stranger.data(), stranger.size(), out, sizeof out, B64_STOP_ON_UNKNOWN_CHAR,
                        &bad, &rc),
            0u);
  EXPECT_EQ(bad, stranger.data() + 6);
}

TEST(Base64, ErrorStrings) {
  EXPECT_STREQ(b64_getErrorString(B64_RC_DATA_ERROR), "Invalid data");
  EXPECT_EQ(b64_getErrorStringLength(B64_RC_OK), 24u);
  EXPECT_STREQ(b64_getErrorString(static_cast<B64_RC>(7)), "");
  EXPECT_EQ(b64_getErrorStringLength(static_cast<B64_RC>(7)), 0u);
}

TEST(AutoKeyRandom, ReproducesTheCLibrarySequence) {
  // The test process is single-threaded here, so rand() is an exact oracle.
  for (uint32_t seed : {0u, 1u, 2147483653u, 4294967295u, 1700000000u, 12345u}) {
    AutoKeyRandom ours(seed);
    std::srand(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.Next(), std::rand()) << "seed " << seed << " #" << i;
  }
  EXPECT_EQ(AutoKeyFromSeed(1700000000).substr(0, 8), "QL<#e2hi");
  const std::string key = AutoKeyFromSeed(99);
  EXPECT_EQ(key.size(), 56u);
  for (char c : key) {
    EXPECT_GE(c, '!');
    EXPECT_LE(c, '}');
  }
}

}  // namespace
