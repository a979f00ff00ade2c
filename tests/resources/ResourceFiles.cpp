/*
 * Gives the resource tests a second reading of what the build made: archives go through zipinfo
 * and unzip, sealed bodies through OpenSSL, and the clear scripts are put together again from
 * their sources. A missing file or a failed decode comes back as an empty string, so the tests
 * have to check for content themselves. The functions share no state and need no order of calls.
 */
#include "ResourceFiles.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ChildProcess.h"

namespace gf::test {

std::filesystem::path shareDir() { return GF_SHARE_DIR; }

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<ZipEntry> zipEntries(const std::filesystem::path& archive) {
  // zipinfo -s: "-rw----  2.0 fat  6920 b- defN 24-Jan-01 00:00 name"
  const auto listing = runProgram({"/usr/bin/zipinfo", "-s", archive.string()}, {}, std::chrono::seconds(20));
  std::vector<ZipEntry> entries;
  std::istringstream lines(listing.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string mode, version, system, size, kind, method, date, time;
    if (!(fields >> mode >> version >> system >> size >> kind >> method >> date >> time)) continue;
    // The summary lines also have eight words ("Zip file size: 900 bytes, number of entries: 3"),
    // so the count of fields does not sort them out; the first letter of the mode does.
    if (mode[0] != '-' && mode[0] != 'd') continue;
    std::string name;
    std::getline(fields >> std::ws, name);
    entries.push_back({name, method});
  }
  return entries;
}

std::string zipMember(const std::filesystem::path& archive, const std::string& name) {
  return runProgram({"/usr/bin/unzip", "-p", archive.string(), name}, {}, std::chrono::seconds(20)).out;
}

std::vector<ClearScript> clearScripts() {
  const std::filesystem::path scripts = std::filesystem::path(GF_SOURCE_DIR) / "resources/editor-scripts";
  std::string framework = readBytes("/usr/share/javascript/jquery/jquery.min.js");
  // Without the line break, a closing line comment in jQuery would swallow the first line of
  // framework.js.
  if (!framework.empty() && framework.back() != '\n') framework += '\n';
  framework += readBytes(scripts / "framework.js");
  // The order has to match the sealed table, which is compared index by index.
  return {
      {"slider", "<!--Slider-->", readBytes(scripts / "slider.js")},
      {"framework", "<!--Framework-->", framework},
      {"topmenu", "<!--Topmenu-->", readBytes(scripts / "topmenu.js")},
      {"utility", "<!--Utility-->", readBytes(scripts / "utility.js")},
      {"jqueryui", "<!--jqueryUI-->", readBytes("/usr/share/javascript/jquery-ui/jquery-ui.min.js")},
  };
}

std::string openSealed(const std::string& base64, const std::string& key, unsigned long clearLength) {
  std::string cipher(base64.size(), '\0');
  const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&cipher[0]),
                                      reinterpret_cast<const unsigned char*>(base64.data()),
                                      static_cast<int>(base64.size()));
  if (decoded < 0) return "";
  // Example: 16 cipher bytes are 24 Base64 characters, which decode to 18 bytes; 18 / 8 * 8 gives
  // 16 again.
  cipher.resize(static_cast<std::size_t>(decoded) / 8 * 8);  // drops the padding EVP_DecodeBlock keeps
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  std::string clear(cipher.size(), '\0');
  for (std::size_t at = 0; at + 8 <= cipher.size(); at += 8) {
    BF_ecb_encrypt(reinterpret_cast<const unsigned char*>(cipher.data() + at),
                   reinterpret_cast<unsigned char*>(&clear[at]), &schedule, BF_DECRYPT);
  }
  if (clearLength > clear.size()) return "";
  // Cuts off the zeros that filled the last block.
  clear.resize(clearLength);
  return clear;
}

}  // namespace gf::test
