#include "ScriptSealer.h"

// Blowfish is only offered through the low-level interface, which OpenSSL 3
// marks deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace gf::resgen {

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not valid.
std::size_t utf8SequenceLength(const std::string& bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned long value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  return length;
}

void appendLiteral(std::string& out, const std::string& text) {
  // Base64 and hex digits need no escapes; markers are plain ASCII comments.
  constexpr std::size_t kPiece = 4000;
  if (text.empty()) {
    out += "\"\"";
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    if (at) out += "\n      ";
    out += '"';
    out += text.substr(at, kPiece);
    out += '"';
  }
}

}  // namespace

bool isValidUtf8(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8SequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string bodyProblem(const std::string& bytes, const std::vector<std::string>& markers) {
  if (bytes.empty()) return "is empty";
  const auto nul = bytes.find('\0');
  if (nul != std::string::npos) return "holds a NUL byte at offset " + std::to_string(nul);
  if (!isValidUtf8(bytes)) return "is not valid UTF-8";
  const auto closing = lowerCase(bytes).find("</script");
  if (closing != std::string::npos) {
    return "holds \"</script\" at offset " + std::to_string(closing) + " (it would end its <script> element)";
  }
  for (const auto& marker : markers) {
    if (!marker.empty() && bytes.find(marker) != std::string::npos) {
      return "holds the page marker " + marker + " (markers are replaced in the whole page)";
    }
  }
  return "";
}

std::string sha384Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha384(), nullptr) != 1) {
    throw std::runtime_error("SHA-384 failed");
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::string blowfishEcbEncrypt(const std::string& clear, const std::string& key) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(key.data()));
  std::string padded = clear;
  padded.resize((clear.size() + 7) / 8 * 8, '\0');
  std::string cipher(padded.size(), '\0');
  for (std::size_t at = 0; at < padded.size(); at += 8) {
    BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(padded.data() + at),
                   reinterpret_cast<unsigned char*>(&cipher[at]), &schedule, BF_ENCRYPT);
  }
  return cipher;
}

std::string base64OneLine(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  return out;
}

SealedBody seal(const ScriptBody& body) {
  SealedBody sealed;
  sealed.name = body.name;
  sealed.marker = body.marker;
  sealed.key = sha384Hex(body.bytes);
  sealed.clearLength = static_cast<unsigned long>(body.bytes.size());
  sealed.base64 = base64OneLine(blowfishEcbEncrypt(body.bytes, sealed.key));
  return sealed;
}

std::string tableSource(const std::vector<SealedBody>& bodies) {
  std::string out =
      "// Generated by gf-resgen from the editor page's scripts; do not edit.\n"
      "#include \"EditorScripts.h\"\n\n"
      "namespace gf::editorscripts {\n\n"
      "const SealedScript kSealedScripts[] = {\n";
  for (const auto& body : bodies) {
    out += "    {";
    appendLiteral(out, body.name);
    out += ", ";
    appendLiteral(out, body.marker);
    out += ",\n     ";
    appendLiteral(out, body.key);
    out += ",\n     " + std::to_string(body.clearLength) + "UL,\n     ";
    appendLiteral(out, body.base64);
    out += ",\n     " + std::to_string(body.base64.size()) + "U},\n";
  }
  out += "};\n\nconst std::size_t kSealedScriptCount = " + std::to_string(bodies.size()) +
         ";\n\n}  // namespace gf::editorscripts\n";
  return out;
}

}  // namespace gf::resgen
