// The rig as a whole: every server listed, every socket on 127.0.0.1 only,
// and a second start that leaves the running servers alone.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RigConfig.h"
#include "RigCurl.h"

namespace gf::test {
namespace {

std::map<std::string, std::string> recordedPids(const RigConfig& rig) {
  std::map<std::string, std::string> pids;
  for (const auto& key : rig.keys()) pids[key] = readFile(rig.server(key).pidFile);
  return pids;
}

TEST(RigLifecycle, RigFileListsEveryServer) {
  const RigConfig rig = RigConfig::load();
  const std::set<std::string> expected = {
      "vsftpd",   "vsftpd_ftpes",        "vsftpd_ftps",        "vsftpd_noport",
      "proftpd",  "pureftpd",            "sshd",               "nginx",
      "apache",   "lighttpd",            "ftpstub_refuse-port", "ftpstub_reset-data",
      "ftpstub_throttle", "ftpstub_tnftpd", "ftpstub_dos",      "post_recorder",
      "ftpstub_reset-first-before", "ftpstub_reset-first-after", "pyhttp",
      "ftpstub_rnto-slash", "ftpstub_size-500", "ftpstub_mdtm-fraction",
      "ftpstub_hostile-names", "ftpstub_mkd-521", "korvo"};
  const auto keys = rig.keys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), expected);
  EXPECT_EQ(rig.host(), "127.0.0.1");
  EXPECT_FALSE(rig.password().empty());
}

TEST(RigLifecycle, SecondStartChangesNoPid) {
  const RigConfig rig = RigConfig::load();
  const auto before = recordedPids(rig);
  const auto again = runProgram({GF_SOURCE_DIR "/tests/servers/start"}, {},
                                std::chrono::seconds(60));
  ASSERT_TRUE(again.finished);
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("0 started"), std::string::npos) << again.out;
  EXPECT_EQ(recordedPids(rig), before);
}

// Every listening TCP socket of a rig process is on 127.0.0.1, and every
// port the rig file names is listening.
TEST(RigLifecycle, EverySocketIsOnLoopback) {
  const RigConfig rig = RigConfig::load();
  const auto ss = runProgram({"/usr/bin/ss", "-ltnpH"}, {}, std::chrono::seconds(20));
  ASSERT_EQ(ss.exitCode, 0) << ss.err;

  std::istringstream lines(ss.out);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);

  for (const auto& key : rig.keys()) {
    const RigServer& server = rig.server(key);
    std::string pid = readFile(server.pidFile);
    pid.erase(pid.find_last_not_of(" \n") + 1);
    ASSERT_FALSE(pid.empty()) << key;
    const std::string owner = "pid=" + pid + ",";
    std::set<int> listening;
    for (const auto& line : all) {
      if (line.find(owner) == std::string::npos) continue;
      std::istringstream fields(line);
      std::string state, recvQ, sendQ, local;
      fields >> state >> recvQ >> sendQ >> local;
      EXPECT_EQ(local.rfind("127.0.0.1:", 0), 0u) << key << " listens on " << local;
      listening.insert(std::stoi(local.substr(local.rfind(':') + 1)));
    }
    for (const int port : server.ports) {
      EXPECT_TRUE(listening.count(port)) << key << " does not listen on " << port;
    }
  }
}

// A second state folder is a second rig on the same ports: its start must
// fail at once, naming the port, and still clean a stale PID file.
TEST(RigLifecycle, StartFailsClearlyWhenAPortIsHeld) {
  ScratchDir state;
  ::mkdir((state.path() + "/run").c_str(), 0755);
  const std::string stale = state.path() + "/run/vsftpd.pid";
  std::ofstream(stale) << ::getpid() << "\n";  // alive, but not vsftpd

  const auto result = runProgram({GF_SOURCE_DIR "/tests/servers/start"},
                                 {"GF_RIG_DIR=" + state.path(), "GF_RIG_FILE"},
                                 std::chrono::seconds(60));
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("port 2121 (vsftpd) is held by another program"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(stale)) << "stale PID file kept";
  EXPECT_FALSE(std::filesystem::exists(state.path() + "/rig.json"));
}

// stop signals a recorded group only while its leader runs the expected
// program: a PID taken over by another program is left alone.
TEST(RigLifecycle, StopLeavesAReusedPidAlone) {
  ScratchDir state;
  ::mkdir((state.path() + "/run").c_str(), 0755);
  ChildProcess bystander({"/bin/sleep", "30"});
  const std::string record = state.path() + "/run/nginx.pid";
  std::ofstream(record) << bystander.pid() << "\n";

  const auto result = runProgram({GF_SOURCE_DIR "/tests/servers/stop"},
                                 {"GF_RIG_DIR=" + state.path(), "GF_RIG_FILE"},
                                 std::chrono::seconds(30));
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(bystander.running()) << "stop killed a process that is not nginx";
  EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace gf::test
