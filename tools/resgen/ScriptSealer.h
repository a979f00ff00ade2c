#pragma once

#include <string>
#include <vector>

namespace gf::resgen {

// A script body ready to be sealed: its name, the page marker it replaces
// and its clear bytes.
struct ScriptBody {
  std::string name;
  std::string marker;
  std::string bytes;
};

struct SealedBody {
  std::string name;
  std::string marker;
  std::string key;        // lower-case hex SHA-384 of the clear bytes
  unsigned long clearLength = 0;
  std::string base64;     // Blowfish ECB cipher text, one line
};

// Why a body cannot go into the page ("" when it can). The page gets each
// body inside <script> and markers are replaced in the whole page, so a body
// must be non-empty UTF-8 text without NUL, "</script" or any marker.
std::string bodyProblem(const std::string& bytes, const std::vector<std::string>& markers);

bool isValidUtf8(const std::string& bytes);

// Lower-case hex SHA-384 of the bytes (96 digits).
std::string sha384Hex(const std::string& bytes);

// Zero-pads to whole 8-byte blocks and enciphers with Blowfish ECB keyed with
// the bytes of `key` (the cipher uses the first 72 of them).
std::string blowfishEcbEncrypt(const std::string& clear, const std::string& key);

std::string base64OneLine(const std::string& bytes);

SealedBody seal(const ScriptBody& body);

// The C++ source of the table declared in EditorScripts.h.
std::string tableSource(const std::vector<SealedBody>& bodies);

}  // namespace gf::resgen
