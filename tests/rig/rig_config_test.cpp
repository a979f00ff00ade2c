// The rig file reader: what tests get from rig.json, how server URLs are
// formed, and clear errors for a file that is missing or malformed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "RigConfig.h"

namespace gf::test {
namespace {

// Four entries that differ on purpose: stub and sshd omit ports, sshd and nginx omit extras, and
// remote_root is either the full root path or just "/". The tests below lean on these gaps, so
// filling one in would remove a fallback case.
const char* const kRigFile = R"({
  "host": "127.0.0.1", "user": "gftest", "password": "pw", "ca_file": "/r/tls/ca.pem",
  "home": "/home/gftest", "rig_dir": "/r",
  "servers": {
    "vsftpd": {"scheme": "ftp", "port": 2121, "ports": [2121], "root": "/r/srv/vsftpd",
               "remote_root": "/r/srv/vsftpd", "transcript": "/r/logs/v", "pid_file": "/r/run/v",
               "extras": {"tls": "none", "passive_ports": [21000, 21049]}},
    "stub": {"scheme": "ftp", "port": 2131, "root": "/r/srv/stub", "remote_root": "/",
             "transcript": "/r/logs/s", "pid_file": "/r/run/s", "extras": {"rate": 32768}},
    "sshd": {"scheme": "sftp", "port": 2222, "root": "/r/srv/sshd",
             "remote_root": "/r/srv/sshd", "transcript": "/r/logs/sshd", "pid_file": "/r/run/d"},
    "nginx": {"scheme": "http", "port": 8080, "ports": [8080, 8443], "root": "/r/srv/nginx",
              "remote_root": "/", "transcript": "/r/logs/n", "pid_file": "/r/run/n"}
  }
})";

TEST(RigConfigTest, ReadsAccountAndServers) {
  const RigConfig rig = RigConfig::parse(kRigFile);
  EXPECT_EQ(rig.host(), "127.0.0.1");
  EXPECT_EQ(rig.user(), "gftest");
  EXPECT_EQ(rig.password(), "pw");
  EXPECT_EQ(rig.caFile(), "/r/tls/ca.pem");
  // The file lists vsftpd first and nginx last, so this pins keys() to sorted order rather than
  // file order.
  EXPECT_EQ(rig.keys(), (std::vector<std::string>{"nginx", "sshd", "stub", "vsftpd"}));

  const RigServer& nginx = rig.server("nginx");
  EXPECT_EQ(nginx.port, 8080);
  EXPECT_EQ(nginx.ports, (std::vector<int>{8080, 8443}));
  EXPECT_EQ(rig.server("sshd").ports, (std::vector<int>{2222})) << "no list: the one port";
}

TEST(RigConfigTest, ExtrasOfTheWrongTypeFallBack) {
  const RigConfig rig = RigConfig::parse(kRigFile);
  const RigServer& stub = rig.server("stub");
  EXPECT_EQ(stub.extraInt("rate"), 32768);
  EXPECT_EQ(stub.extraInt("absent", 7), 7);
  // rate is present but is a number, so asking for it as a string yields the caller's default, not
  // "32768" and not an exception.
  EXPECT_EQ(stub.extraString("rate", "x"), "x");
  EXPECT_EQ(rig.server("sshd").extraString("tls"), "") << "a server without extras";
}

TEST(RigConfigTest, ServerUrls) {
  const RigConfig rig = RigConfig::parse(kRigFile);
  struct Case {
    const char* key;
    const char* relative;
    const char* expected;
  };
  // After the port, FTP gets one slash as separator and then the absolute remote path, hence
  // "//r/srv/vsftpd/", and "//" alone where remote_root is "/". SFTP and HTTP keep a single slash.
  // A leading slash in the relative path is not doubled and a trailing one is kept. Escaping works
  // byte by byte and spares "/": the two bytes C3 A9 become %C3%A9, and "?#" becomes %3F%23 so
  // that it cannot start a query or fragment.
  const Case cases[] = {
      // FTP names the root absolutely: the login folder is not the root everywhere.
      {"vsftpd", "", "ftp://127.0.0.1:2121//r/srv/vsftpd/"},
      {"vsftpd", "d/a b.txt", "ftp://127.0.0.1:2121//r/srv/vsftpd/d/a%20b.txt"},
      {"vsftpd", "/lead", "ftp://127.0.0.1:2121//r/srv/vsftpd/lead"},
      {"stub", "\xC3\xA9.txt", "ftp://127.0.0.1:2131//%C3%A9.txt"},
      {"sshd", "sub/", "sftp://127.0.0.1:2222/r/srv/sshd/sub/"},
      {"nginx", "dav/x?#", "http://127.0.0.1:8080/dav/x%3F%23"},
      {"nginx", "", "http://127.0.0.1:8080/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.server(c.key).url(c.relative), c.expected) << c.key << " + " << c.relative;
  }
}

TEST(RigConfigTest, MalformedFilesNameTheProblem) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  // Each text must fail with a message containing its second field. "[]" is valid JSON but has the
  // wrong top-level type, and port 21 is refused although it is an integer. In the last case both
  // the password and server x are malformed, so the password has to be reported first.
  const Case cases[] = {
      {"not json", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"host": "127.0.0.1", "user": "u", "password": "p", "ca_file": "c"})", "servers"},
      {R"({"user": "u", "password": "p", "ca_file": "c", "servers": {}})", "host"},
      {R"({"host": "h", "user": "u", "password": "p", "ca_file": "c",
           "servers": {"x": {"scheme": "ftp", "port": 21, "transcript": "t", "pid_file": "p"}}})",
       "port"},
      {R"({"host": "h", "user": "u", "password": "p", "ca_file": "c",
           "servers": {"x": {"scheme": "ftp", "port": 2121, "pid_file": "p"}}})",
       "transcript"},
      {R"({"host": "h", "user": "u", "password": 5, "ca_file": "c", "servers": {"x": 1}})",
       "password"},
  };
  for (const Case& c : cases) {
    try {
      RigConfig::parse(c.text, "fixture");
      // Reached only when parse accepts the text. ADD_FAILURE records and does not throw, so the
      // loop goes on to the next case.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& err) {
      EXPECT_NE(std::string(err.what()).find(c.mentions), std::string::npos)
          << err.what() << " should mention " << c.mentions;
    }
  }
}

TEST(RigConfigTest, UnknownServerAndMissingFile) {
  const RigConfig rig = RigConfig::parse(kRigFile);
  EXPECT_FALSE(rig.has("korvo"));
  // out_of_range derives from logic_error, so a handler for the runtime_error that bad files raise
  // will not catch an unknown key.
  EXPECT_THROW(rig.server("korvo"), std::out_of_range);
  try {
    RigConfig::load("/nonexistent/rig.json");
    ADD_FAILURE() << "a missing file loaded";
  } catch (const std::runtime_error& err) {
    EXPECT_NE(std::string(err.what()).find("tests/servers/start"), std::string::npos);
  }
}

// A shared server log read for one test's folder: a vsftpd session that
// entered it comes whole, another test's session not at all; a web line
// counts whatever bytes of the path the client escaped.
TEST(RigConfigTest, SessionLinesAreThoseOfTheFolder) {
  // mkstemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char path[] = "/tmp/gf-rig-transcript-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Stands for log text written before the test began; its 40 bytes are the offset passed to
  // sessionSince below.
  const std::string before = "[pid 7] FTP command: \"CWD /srv/other-1\"\n";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read. Sessions 8 and 9 interleave, and session 8 logs in before its CWD names the folder, so
  // its earlier line has to be picked up too. The last line ends in a cut-off escape, "%2", which
  // must not match or break decoding.
  std::ofstream(path) << before
                      << "[pid 8] OK LOGIN\n"
                         "[pid 9] FTP command: \"CWD /srv/other-1\"\n"
                         "[pid 8] FTP command: \"CWD /srv/mine-1\"\n"
                         "[pid 9] FTP command: \"RETR a b.txt\"\n"
                         "[pid 8] FTP command: \"LIST\"\n"
                         "\"GET /mine%2D1/ HTTP/1.1\" 200\n"
                         "\"GET /mine-1/a%20b.txt HTTP/1.1\" 200\n"
                         "\"GET /other%2d1/ HTTP/1.1\" 200\n"
                         "\"GET /mine%2 HTTP/1.1\" 404\n";
  RigServer server;
  server.transcript = path;
  // Matched lines come back in log order and unchanged: "%2D" is decoded for the comparison only.
  EXPECT_EQ(server.sessionSince(before.size(), "mine-1"),
            "[pid 8] OK LOGIN\n"
            "[pid 8] FTP command: \"CWD /srv/mine-1\"\n"
            "[pid 8] FTP command: \"LIST\"\n"
            "\"GET /mine%2D1/ HTTP/1.1\" 200\n"
            "\"GET /mine-1/a%20b.txt HTTP/1.1\" 200\n");
  EXPECT_EQ(server.sessionSince(0, "none"), "");
  std::remove(path);
}

TEST(RigConfigTest, DefaultPathFollowsTheEnvironment) {
  const char* savedFile = std::getenv("GF_RIG_FILE");
  const char* savedDir = std::getenv("GF_RIG_DIR");
  // Copied before the environment is changed, because setenv and unsetenv may invalidate what
  // getenv returned.
  const std::string keepFile = savedFile ? savedFile : "";
  const std::string keepDir = savedDir ? savedDir : "";

  ::unsetenv("GF_RIG_FILE");
  ::unsetenv("GF_RIG_DIR");
  EXPECT_EQ(RigConfig::defaultPath(), "/tmp/glintforge-rig/rig.json");
  ::setenv("GF_RIG_DIR", "/elsewhere", 1);
  EXPECT_EQ(RigConfig::defaultPath(), "/elsewhere/rig.json");
  ::setenv("GF_RIG_FILE", "/x/r.json", 1);
  // GF_RIG_DIR is still set to /elsewhere here, which shows that GF_RIG_FILE wins over it.
  EXPECT_EQ(RigConfig::defaultPath(), "/x/r.json");

  // The old pointers serve only as null checks, so a variable that was unset is unset again rather
  // than left empty. The checks above are EXPECT, not ASSERT, so a failure still reaches this
  // restore and later tests in the process see the original environment.
  savedFile ? ::setenv("GF_RIG_FILE", keepFile.c_str(), 1) : ::unsetenv("GF_RIG_FILE");
  savedDir ? ::setenv("GF_RIG_DIR", keepDir.c_str(), 1) : ::unsetenv("GF_RIG_DIR");
}

}  // namespace
}  // namespace gf::test
