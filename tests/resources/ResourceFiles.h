#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gf::test {

// The staged resources (share/glintforge of the build tree).
std::filesystem::path shareDir();

std::string readBytes(const std::filesystem::path& file);

// Names of the entries of a zip archive and whether each is deflated, as
// zipinfo lists them.
struct ZipEntry {
  std::string name;
  std::string method;  // "defN", "stor", ...
};
std::vector<ZipEntry> zipEntries(const std::filesystem::path& archive);

// One entry's bytes, through unzip -p.
std::string zipMember(const std::filesystem::path& archive, const std::string& name);

// The five clear script bodies the page is built from, in insertion order.
struct ClearScript {
  std::string name;
  std::string marker;
  std::string bytes;
};
std::vector<ClearScript> clearScripts();

// Decrypts a sealed body with OpenSSL's Blowfish directly.
std::string openSealed(const std::string& base64, const std::string& key, unsigned long clearLength);

}  // namespace gf::test
