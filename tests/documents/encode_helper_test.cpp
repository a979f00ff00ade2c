// Decoding helpers checked against independent implementations: coreutils
// base64, the openssl command and pycryptodome's Blowfish.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "Utils/EncodeHelper.h"

namespace fs = std::filesystem;

namespace {

std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0xF];
  }
  return hex;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}


std::string run(const std::vector<std::string>& argv) {
  const gf::test::RunResult r = gf::test::runProgram(argv);
  EXPECT_TRUE(r.finished && r.exitCode == 0) << argv[0] << " failed: " << r.err;
  return r.out;
}

// ECB encryption of clear (a whole number of blocks) under the key's bytes.
std::string pycryptodomeEncrypt(const std::string& key, const std::string& clear) {
  static const char* script =
      "import sys\n"
      "from Cryptodome.Cipher import Blowfish\n"
      "key, data = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])\n"
      "print(Blowfish.new(key, Blowfish.MODE_ECB).encrypt(data).hex())\n";
  std::string out = run({"/usr/bin/python3", "-c", script, toHex(key), toHex(clear)});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return fromHex(out);
}

std::string withZeros(const std::string& bytes, size_t total) {
  std::string padded = bytes;
  padded.resize(total, '\0');
  return padded;
}

TEST(EncodeHelperBase64, ResultHasTheInputLength) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"YWJj", std::string("abc\0", 4)},
      {"YQ==", std::string("a\0\0\0", 4)},
      {"YWJjZGVmZ2g=", withZeros("abcdefgh", 12)},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHelper::decodeBase64(c.text), c.expected) << c.text;
  // Not Base64: nothing is reported, the length still holds.
  EXPECT_EQ(EncodeHelper::decodeBase64("!!!!YWJj").size(), 8u);
}

TEST(EncodeHelperBase64, AgreesWithCoreutilsAndOpenssl) {
  const gf::test::TempFolder dir("gf-encode");
  for (size_t size : {1u, 2u, 3u, 57u, 1000u, 1024u * 1024u + 1u}) {
    const std::string clear = randomBytes(size, static_cast<unsigned>(size));
    const std::string path = dir.write("clear", clear);
    const std::string fromCoreutils = run({"/usr/bin/base64", "-w0", path});
    std::string fromOpenssl = run({"/usr/bin/openssl", "base64", "-A", "-in", path});
    while (!fromOpenssl.empty() && fromOpenssl.back() == '\n') fromOpenssl.pop_back();
    ASSERT_EQ(fromCoreutils, fromOpenssl) << size;
    EXPECT_EQ(EncodeHelper::decodeBase64(fromCoreutils), withZeros(clear, fromCoreutils.size())) << "size " << size;
  }
}

TEST(EncodeHelperBlowfish, AgreesWithPycryptodome) {
  // Key texts of 4 to 56 bytes, the range the reference accepts.
  const std::string keys[] = {"abcd", "0123456789abcdef", std::string(40, 'k'),
                              "a3f09c1d7e2b4a6c8d0f1e3b5a7c9d2e4f6a8b0c1d3e5f7a"
                              "9b1c2d3e"};
  for (const std::string& key : keys) {
    for (size_t size : {8u, 64u, 4096u}) {
      const std::string clear = randomBytes(size, static_cast<unsigned>(size + key.size()));
      const std::string cipher = pycryptodomeEncrypt(key, clear);
      ASSERT_EQ(cipher.size(), size);
      EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, key, size), clear) << key << " / " << size;
      // A clear text padded to whole blocks comes back at its own length.
      EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, key, size - 3), clear.substr(0, size - 3));
    }
  }
}

TEST(EncodeHelperBlowfish, PartialLastBlockIsCompletedWithZeros) {
  const std::string key = "partial-block-key";
  const std::string cipher = randomBytes(13, 7);
  // Reference: decrypt the zero-completed cipher as two whole blocks.
  const std::string whole = withZeros(cipher, 16);
  EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, key, 16), EncodeHelper::decryptBlowfish(whole, key, 16));
  // And that is what pycryptodome's encryption of the result gives back.
  EXPECT_EQ(pycryptodomeEncrypt(key, EncodeHelper::decryptBlowfish(whole, key, 16)), whole);
}

TEST(EncodeHelperBlowfish, LengthIsCutToTheCipherBlocks) {
  const std::string cipher = randomBytes(12, 3);
  EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, "key", 0), "");
  // More than the cipher holds: cut to the 16 bytes of its two blocks
  // instead of reading past them.
  EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, "key", 1000).size(), 16u);
  EXPECT_EQ(EncodeHelper::decryptBlowfish("", "key", 5), "");
  EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, "", 12).size(), 12u);
}

TEST(EncodeHelperBlowfish, OnlyTheFirst72KeyCharactersCount) {
  // The page's keys are 96 hex digits used as text, not as the bytes they denote.
  const std::string first72 = toHex(randomBytes(36, 11));
  const std::string keyA = first72 + toHex(randomBytes(12, 12));
  const std::string keyB = first72 + toHex(randomBytes(12, 13));
  ASSERT_EQ(keyA.size(), 96u);
  ASSERT_NE(keyA, keyB);
  const std::string cipher = randomBytes(64, 5);
  const std::string clear = EncodeHelper::decryptBlowfish(cipher, keyA, 64);
  EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, keyB, 64), clear);
  EXPECT_EQ(EncodeHelper::decryptBlowfish(cipher, first72, 64), clear);

  std::string key71 = keyA;
  key71[71] = key71[71] == '0' ? '1' : '0';
  EXPECT_NE(EncodeHelper::decryptBlowfish(cipher, key71, 64), clear);
  EXPECT_NE(EncodeHelper::decryptBlowfish(cipher, fromHex(keyA), 64), clear);
}

TEST(EncodeHelper, StoredScriptRoundTrip) {
  // A script body stored as the page stores it: Base64 of the ECB cipher of
  // the zero-padded text; decoding and decrypting give the text back.
  const gf::test::TempFolder dir("gf-encode");
  const std::string script = "window.ready = function () { return \"h\u00e9\"; };\n";
  const std::string key = "4c6f72656d20697073756d20646f6c6f722073697420616d65742c20636f6e7365";  // 66 characters
  const std::string padded = withZeros(script, (script.size() + 7) / 8 * 8);
  const std::string cipher = pycryptodomeEncrypt(key.substr(0, 56), padded);
  const std::string stored = run({"/usr/bin/base64", "-w0", dir.write("cipher", cipher)});
  const std::string decoded = EncodeHelper::decodeBase64(stored);
  EXPECT_EQ(EncodeHelper::decryptBlowfish(decoded, key.substr(0, 56), script.size()), script);
}

TEST(EncodeHelper, EncodeUrlChars) {
  struct Case {
    const char* in;
    const char* out;
  };
  static const Case cases[] = {
      {"A-Z_0.9~", "A-Z_0.9~"},
      {"%", "%25"},
      {"a b/\xC3\xBC", "a%20b%2F%C3%BC"},
      {"", ""},
      {"\"<>#?&=+", "%22%3C%3E%23%3F%26%3D%2B"},
      {"\x7F\x01", "%7F%01"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeHelper::encodeUrlChars(c.in), c.out) << c.in;
  EXPECT_EQ(EncodeHelper::encodeUrlChars(std::string("a\0b", 3)), "a%00b");
}

}  // namespace
