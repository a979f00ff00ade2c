#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RigConfig.h"
#include "TempFolder.h"

namespace gf::test {

// Exit codes of the curl program that the rig's checks expect.
constexpr int kCurlUploadFailed = 25;
constexpr int kCurlFtpPortFailed = 30;
constexpr int kCurlPeerFailedVerification = 60;
constexpr int kCurlLoginDenied = 67;

// A private scratch folder, removed with its contents.
class ScratchDir : public TempFolder {
 public:
  ScratchDir() : TempFolder("gf-rig-test") {}
};

// A uniquely named folder below a server's data root, removed from disk at
// the end of the test (the tests run on the rig's machine).
class RemoteFolder {
 public:
  RemoteFolder(const RigServer& server, const std::string& prefix);
  ~RemoteFolder();
  RemoteFolder(const RemoteFolder&) = delete;
  RemoteFolder& operator=(const RemoteFolder&) = delete;

  const std::string& name() const { return name_; }
  // Path below the data root, e.g. "smoke-12-3/up.bin".
  std::string below(const std::string& file) const { return name_ + "/" + file; }
  std::string onDisk(const std::string& file = "") const;

 private:
  std::string diskRoot_;
  std::string name_;
};

// Runs the curl tool against the rig. The login goes in through a 0600
// config file, never on a command line; no proxy is ever used.
class RigCurl {
 public:
  explicit RigCurl(const RigConfig& rig);

  RunResult run(const std::vector<std::string>& args) const;
  RunResult runWithoutLogin(const std::vector<std::string>& args) const;

 private:
  RunResult exec(const std::vector<std::string>& args, bool login) const;

  ScratchDir scratch_;
  std::string configFile_;
};

std::string readFile(const std::string& path);
// Bytes that a text-mode transfer or a truncation would change: CR, LF, NUL, high bytes.
std::string testBytes(std::size_t size);
std::string uniqueName(const std::string& prefix);
// For failure messages: what curl printed, without the rig's password.
std::string describe(const RunResult& result);

}  // namespace gf::test
