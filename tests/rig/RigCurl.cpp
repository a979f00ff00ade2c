/*
 * Runs the curl program with fixed limits and, on request, a login read from a config file that is
 * written once at construction. The folder class only makes up a name below the server's data
 * root: an upload has to create the folder, and the destructor deletes it. The free functions
 * supply unique names, repeatable test bytes, file contents and failure texts.
 */
#include "RigCurl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gf::test {
namespace {

const char* const kCurl = "/usr/bin/curl";
// Longer than curl's own --max-time of 60 seconds, so a slow transfer normally ends with curl's
// exit code and not at this limit.
constexpr auto kCurlLimit = std::chrono::seconds(90);

std::string quoteForCurlConfig(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

RemoteFolder::RemoteFolder(const RigServer& server, const std::string& prefix)
    : diskRoot_(server.root), name_(uniqueName(prefix)) {
  // With an empty root, onDisk() would give "/" plus the name, and the destructor would delete
  // there.
  if (diskRoot_.empty()) throw std::invalid_argument(server.key + " has no data root");
}

RemoteFolder::~RemoteFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(onDisk(), ignored);
}

std::string RemoteFolder::onDisk(const std::string& file) const {
  return diskRoot_ + "/" + name_ + (file.empty() ? "" : "/" + file);
}

RigCurl::RigCurl(const RigConfig& rig) {
  configFile_ = scratch_.write("curl.conf", "user = " + quoteForCurlConfig(rig.user() + ":" +
                                                                           rig.password()) +
                                                "\n");
  ::chmod(configFile_.c_str(), 0600);
}

RunResult RigCurl::run(const std::vector<std::string>& args) const { return exec(args, true); }

RunResult RigCurl::runWithoutLogin(const std::vector<std::string>& args) const {
  return exec(args, false);
}

RunResult RigCurl::exec(const std::vector<std::string>& args, bool login) const {
  std::vector<std::string> argv = {kCurl,           "--silent", "--show-error",
                                   "--noproxy",     "*",        "--connect-timeout",
                                   "10",            "--max-time", "60"};
  if (login) {
    argv.push_back("--config");
    argv.push_back(configFile_);
  }
  // The caller's arguments come last, so a --max-time among them replaces the 60 above.
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, {}, kCurlLimit);
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string testBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x9E3779B9u;
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps, so a given size yields the same bytes on each run.
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  // The explicit length 4 keeps the NUL; a plain literal would end after two bytes.
  if (size >= 4) bytes.replace(0, 4, std::string("\r\n\0\n", 4));
  return bytes;
}

std::string uniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(now % 1000000) + "-" +
         std::to_string(++counter);
}

std::string describe(const RunResult& result) {
  std::ostringstream text;
  text << "curl exit " << result.exitCode << (result.finished ? "" : " (timed out)")
       << "\nstderr: " << result.err.substr(0, 2000);
  return text.str();
}

}  // namespace gf::test
