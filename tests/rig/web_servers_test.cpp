// The rig's web servers: index pages of the seeded root, DAV uploads, TLS
// with HTTP/2, and the two certificates a client must refuse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RigConfig.h"
#include "RigCurl.h"

namespace gf::test {
namespace {

// The names are searched for as raw bytes, so a page has to show them unencoded: a link to
// "a%20b.txt" alone does not count as "a b.txt". \xC3\xA9 is an e with an acute accent in UTF-8.
const char* const kSeededNames[] = {"a.txt", "a b.txt", "\xC3\xA9.txt", "sub/", "empty/"};

class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() : rig_(RigConfig::load()), curl_(rig_) {}

  // The URL goes last, after the caller's options. No CA file is added, so a test that uses TLS
  // passes --cacert itself.
  RunResult get(const std::string& url, std::vector<std::string> options = {}) const {
    options.push_back(url);
    return curl_.runWithoutLogin(options);
  }

  void expectSeededNames(const std::string& page, const std::string& what) const {
    for (const char* name : kSeededNames) {
      // EXPECT and not ASSERT, so one run reports every missing name.
      EXPECT_NE(page.find(name), std::string::npos) << name << " missing in " << what;
    }
  }

  RigConfig rig_;
  RigCurl curl_;
  ScratchDir local_;
};

TEST_F(WebServerTest, NginxIndexListsTheSeededNames) {
  const auto page = get(rig_.server("nginx").url(""));
  ASSERT_EQ(page.exitCode, 0) << describe(page);
  expectSeededNames(page.out, "nginx index");
}

TEST_F(WebServerTest, NginxDavPutThenGetReturnsTheBytes) {
  const RigServer& nginx = rig_.server("nginx");
  const std::string dav = nginx.extraString("dav_path");
  ASSERT_FALSE(dav.empty());
  // Cuts the first and the last character, which must be slashes: "/dav/" has 5 characters,
  // substr(1, 3) gives "dav", and the folder becomes "dav/smoke".
  RemoteFolder folder(nginx, dav.substr(1, dav.size() - 2) + "/smoke");
  const std::string bytes = testBytes(100 * 1024);
  const std::string source = local_.write("put.bin", bytes);
  const std::string target = nginx.url(folder.below("x"));
  // Only this test's lines: the log keeps every run's since the rig began.
  const std::uintmax_t logStart = nginx.transcriptSize();

  const auto put = get(target,
                       {"-T", source, "-o", "/dev/null", "-w", "%{http_code}"});
  ASSERT_EQ(put.exitCode, 0) << describe(put);
  // 201 means that the PUT created the file; nginx answers 204 when it replaces one.
  EXPECT_EQ(put.out, "201");

  const std::string back = local_.path() + "/back.bin";
  const auto fetched = get(target, {"--fail", "-o", back});
  ASSERT_EQ(fetched.exitCode, 0) << describe(fetched);
  EXPECT_TRUE(readFile(back) == bytes) << "GET returned other bytes";
  const std::string targetPath = target.substr(target.find('/', target.find("://") + 3));
  // The opening quote and the closing blank pin the method and the whole path, so a longer path
  // with the same start does not match.
  EXPECT_NE(nginx.transcriptSince(logStart).find("\"PUT " + targetPath + " "), std::string::npos)
      << targetPath;
}

TEST_F(WebServerTest, NginxTlsPortsAsTheirCertificatesSay) {
  const RigServer& nginx = rig_.server("nginx");
  const std::string base = "https://" + rig_.host() + ":";
  const auto h2 = get(base + std::to_string(nginx.extraInt("https_port")) + "/",
                      {"--http2", "--cacert", rig_.caFile(), "-o", "/dev/null", "-w",
                       "%{http_version}"});
  ASSERT_EQ(h2.exitCode, 0) << describe(h2);
  // The exit code is not enough, because with --http2 curl falls back to HTTP/1.1 when the server
  // does not agree to HTTP/2.
  EXPECT_EQ(h2.out, "2");

  // Host and CA file stay the same as above, so what differs is the port and its certificate. curl
  // reports a wrong name and an unknown issuer with the same exit code.
  for (const char* port : {"name_mismatch_port", "unknown_issuer_port"}) {
    const auto refused = get(base + std::to_string(nginx.extraInt(port)) + "/",
                             {"--cacert", rig_.caFile(), "-o", "/dev/null"});
    EXPECT_EQ(refused.exitCode, kCurlPeerFailedVerification) << port << ": " << describe(refused);
  }
}

TEST_F(WebServerTest, ApacheIndexModes) {
  const RigServer& apache = rig_.server("apache");
  const Json::Value& paths = apache.extras["paths"];
  // The name is the key into the configured paths; the two flags say which markup the page must
  // have.
  struct Mode {
    const char* name;
    bool table;
    bool iconLinks;
  };
  for (const Mode mode : {Mode{"table", true, false}, Mode{"fancy", false, false},
                          Mode{"iconlinks", false, true}}) {
    SCOPED_TRACE(mode.name);
    // A missing key reads as null, whose asString() is "", and the request would then go to the
    // server's root page.
    ASSERT_TRUE(paths[mode.name].isString());
    const auto page = get(apache.url(paths[mode.name].asString()), {"--fail"});
    ASSERT_EQ(page.exitCode, 0) << describe(page);
    expectSeededNames(page.out, mode.name);
    // Both checks compare with the flag, so they also demand that the markup is absent where it is
    // false; "fancy" must have neither.
    EXPECT_EQ(page.out.find("<table") != std::string::npos, mode.table);
    EXPECT_EQ(page.out.find("<a href=\"a.txt\"><img") != std::string::npos, mode.iconLinks);
  }
}

TEST_F(WebServerTest, LighttpdListsTheSeededNames) {
  const auto page = get(rig_.server("lighttpd").url(""), {"--fail"});
  ASSERT_EQ(page.exitCode, 0) << describe(page);
  expectSeededNames(page.out, "lighttpd index");
}

}  // namespace
}  // namespace gf::test
