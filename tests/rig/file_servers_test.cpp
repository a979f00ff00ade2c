// Each FTP and SFTP server of the rig moves bytes intact, logs what it was
// asked, and refuses a wrong password; plus the per-server particulars.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RigConfig.h"
#include "RigCurl.h"

namespace gf::test {
namespace {

struct FileServerCase {
  const char* key;
  // curl options the server needs on every call (TLS, host key).
  std::function<std::vector<std::string>(const RigConfig&, const RigServer&)> options;
  // What the transcript shows for an upload and a download of `path`.
  std::function<std::string(const std::string& path)> uploadMark;
  std::function<std::string(const std::string& path)> downloadMark;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FileServerCase& c, std::ostream* out) { *out << c.key; }

// By default curl changes into each folder first and then names only the file, so the marks of FTP
// commands hold "up.bin" without its path.
std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::vector<std::string> noOptions(const RigConfig&, const RigServer&) { return {}; }

const FileServerCase kFileServers[] = {
    {"vsftpd", noOptions,
     [](const std::string& p) { return "\"STOR " + baseName(p) + "\""; },
     [](const std::string& p) { return "\"RETR " + baseName(p) + "\""; }},
    {"vsftpd_ftpes",
     [](const RigConfig& rig, const RigServer&) {
       // Without --ssl-reqd curl would log in over the plain connection, which this server
       // refuses; see FtpesNeedsTheTestCa.
       return std::vector<std::string>{"--ssl-reqd", "--cacert", rig.caFile()};
     },
     [](const std::string& p) { return "\"STOR " + baseName(p) + "\""; },
     [](const std::string& p) { return "\"RETR " + baseName(p) + "\""; }},
    {"vsftpd_ftps",
     [](const RigConfig& rig, const RigServer&) {
       return std::vector<std::string>{"--cacert", rig.caFile()};
     },
     [](const std::string& p) { return "\"STOR " + baseName(p) + "\""; },
     [](const std::string& p) { return "\"RETR " + baseName(p) + "\""; }},
    {"vsftpd_noport", noOptions,
     [](const std::string& p) { return "\"STOR " + baseName(p) + "\""; },
     [](const std::string& p) { return "\"RETR " + baseName(p) + "\""; }},
    {"proftpd", noOptions,
     [](const std::string& p) { return "\"STOR " + baseName(p) + "\" 226"; },
     [](const std::string& p) { return "\"RETR " + baseName(p) + "\" 226"; }},
    // pure-ftpd logs commands to syslog only; its transcript is the transfer log.
    {"pureftpd", noOptions, [](const std::string& p) { return "created " + p + " 226"; },
     [](const std::string& p) { return "sent " + p + " 226"; }},
    {"sshd",
     [](const RigConfig&, const RigServer& server) {
       // The expected fingerprint comes from the rig's config, and curl ends the connection when
       // the server's key has another one.
       return std::vector<std::string>{"--hostpubsha256", server.extraString("host_key_sha256")};
     },
     [](const std::string& p) { return "open \"" + p + "\" flags WRITE"; },
     [](const std::string& p) { return "open \"" + p + "\" flags READ"; }},
};

// Each TEST_P below runs once per entry of kFileServers; GetParam() supplies the server's key, its
// options and its transcript marks.
class FileServerTest : public ::testing::TestWithParam<FileServerCase> {
 protected:
  // Members are initialised in the order of their declaration, so rig_ has to stay declared before
  // curl_, which reads the user and password from it.
  FileServerTest() : rig_(RigConfig::load()), curl_(rig_) {}

  const RigServer& server() const { return rig_.server(GetParam().key); }

  // Puts the server's own options before those of the call; RigCurl then adds the login in front
  // of both.
  RunResult curl(std::vector<std::string> args) const {
    auto options = GetParam().options(rig_, server());
    options.insert(options.end(), args.begin(), args.end());
    return curl_.run(options);
  }

  RigConfig rig_;
  RigCurl curl_;
  ScratchDir local_;
};

// Sends 200 KiB up and back and checks the stored copy as well as the returned one, so two
// conversions that cancel each other out would still show on disk. The transcript is searched
// last, when both transfers are done.
TEST_P(FileServerTest, UploadListDownloadKeepBytesAndReachTheTranscript) {
  RemoteFolder folder(server(), "smoke");
  const std::string bytes = testBytes(200 * 1024);
  const std::string source = local_.write("source.bin", bytes);
  const std::string target = local_.path() + "/back.bin";
  // Taken before the first transfer, so marks left by earlier runs cannot satisfy the search at
  // the end.
  const auto before = server().transcriptSize();

  // RemoteFolder has only chosen a name, so --ftp-create-dirs has to make the folder during this
  // upload.
  const auto upload =
      curl({"--ftp-create-dirs", "-T", source, server().url(folder.below("up.bin"))});
  ASSERT_EQ(upload.exitCode, 0) << describe(upload);
  EXPECT_EQ(readFile(folder.onDisk("up.bin")), bytes) << "the server stored other bytes";

  const auto listing = curl({server().url(folder.name() + "/")});
  ASSERT_EQ(listing.exitCode, 0) << describe(listing);
  EXPECT_NE(listing.out.find("up.bin"), std::string::npos) << listing.out;

  const auto download = curl({"-o", target, server().url(folder.below("up.bin"))});
  ASSERT_EQ(download.exitCode, 0) << describe(download);
  // Compared as a bool, so a mismatch does not print 204800 bytes.
  EXPECT_TRUE(readFile(target) == bytes) << "downloaded bytes differ";

  const std::string remotePath = server().remoteRoot + "/" + folder.below("up.bin");
  const std::string seen = server().transcriptSince(before);
  EXPECT_NE(seen.find(GetParam().uploadMark(remotePath)), std::string::npos) << seen;
  EXPECT_NE(seen.find(GetParam().downloadMark(remotePath)), std::string::npos) << seen;
}

TEST_P(FileServerTest, ListsTheSeededRoot) {
  const auto listing = curl({server().url("")});
  ASSERT_EQ(listing.exitCode, 0) << describe(listing);
  // The names include one with a space and one with a two-byte UTF-8 letter (C3 A9), which a
  // server or listing that changes the encoding would garble.
  for (const char* name : {"a.txt", "a b.txt", "\xC3\xA9.txt", "sub", "empty"}) {
    EXPECT_NE(listing.out.find(name), std::string::npos) << name << " missing in\n"
                                                         << listing.out;
  }
}

TEST_P(FileServerTest, WrongPasswordIsRefused) {
  // The server's options still go along, so the TLS or host key check passes and the refusal comes
  // from the login. runWithoutLogin keeps the config file with the right password out of the call.
  auto args = GetParam().options(rig_, server());
  args.insert(args.end(), {"--user", rig_.user() + ":not-the-password", server().url("")});
  const auto result = curl_.runWithoutLogin(args);
  EXPECT_EQ(result.exitCode, kCurlLoginDenied) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Rig, FileServerTest, ::testing::ValuesIn(kFileServers),
                         [](const auto& info) {
                           std::string name = info.param.key;
                           for (char& c : name) {
                             // GoogleTest takes no "-" in a test name, so "vsftpd_ftpes" becomes
                             // "vsftpdXftpes". Two keys must not become equal this way, as the
                             // names have to be unique.
                             if (c == '_' || c == '-') c = 'X';
                           }
                           return name;
                         });

class FileServerDetailTest : public ::testing::Test {
 protected:
  FileServerDetailTest() : rig_(RigConfig::load()), curl_(rig_) {}
  RigConfig rig_;
  RigCurl curl_;
  ScratchDir local_;
};

TEST_F(FileServerDetailTest, VsftpdActiveModeSendsPort) {
  const RigServer& server = rig_.server("vsftpd");
  const auto before = server.transcriptSize();
  // The "-" makes curl offer the address of its control connection, and --disable-eprt makes it
  // send PORT instead of EPRT. The command's last two numbers encode a varying port, so the mark
  // stops after the address.
  const auto result = curl_.run({"--ftp-port", "-", "--disable-eprt", server.url("")});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  EXPECT_NE(server.transcriptSince(before).find("\"PORT 127,0,0,1,"), std::string::npos);
}

TEST_F(FileServerDetailTest, NoportRefusesActiveModeOnly) {
  const RigServer& server = rig_.server("vsftpd_noport");
  const auto active = curl_.run({"--ftp-port", "-", server.url("")});
  EXPECT_EQ(active.exitCode, kCurlFtpPortFailed) << describe(active);
  // The same listing in passive mode must work, which ties the refusal above to active mode.
  const auto passive = curl_.run({server.url("")});
  EXPECT_EQ(passive.exitCode, 0) << describe(passive);
}

TEST_F(FileServerDetailTest, FtpesNeedsTheTestCa) {
  const RigServer& server = rig_.server("vsftpd_ftpes");
  // TLS is demanded but the CA is left out, so curl stops at the certificate before it sends the
  // login.
  const auto withoutCa = curl_.run({"--ssl-reqd", server.url("")});
  EXPECT_EQ(withoutCa.exitCode, kCurlPeerFailedVerification) << describe(withoutCa);
  // Logins in clear text are refused outright.
  const auto plain = curl_.run({server.url("")});
  EXPECT_EQ(plain.exitCode, kCurlLoginDenied) << describe(plain);
}

TEST_F(FileServerDetailTest, PureftpdRefusesDotNames) {
  const RigServer& server = rig_.server("pureftpd");
  RemoteFolder folder(server, "smoke");
  const std::string source = local_.write("x", "x\n");
  // The plain name goes first: it creates the folder and proves that the source and login work, so
  // the refusal of ".x" below can be put down to the dot.
  const auto made = curl_.run({"--ftp-create-dirs", "-T", source, server.url(folder.below("x"))});
  ASSERT_EQ(made.exitCode, 0) << describe(made);
  EXPECT_TRUE(std::filesystem::exists(folder.onDisk("x")));

  const auto dotted = curl_.run({"-T", source, server.url(folder.below(".x"))});
  EXPECT_EQ(dotted.exitCode, kCurlUploadFailed) << describe(dotted);
  EXPECT_FALSE(std::filesystem::exists(folder.onDisk(".x")));
}

TEST_F(FileServerDetailTest, SshdChecksTheHostKey) {
  const RigServer& server = rig_.server("sshd");
  const std::string good = server.extraString("host_key_sha256");
  // A SHA-256 has 32 bytes: ten groups of three and a rest of two make 11 groups of four
  // characters, 44 in all.
  ASSERT_EQ(good.size(), 44u) << "base64 of a SHA-256, padded";
  const auto accepted = curl_.run({"--hostpubsha256", good, server.url("")});
  EXPECT_EQ(accepted.exitCode, 0) << describe(accepted);

  std::string wrong = good;
  // Swaps the first character for one that is sure to differ, keeping the length, so curl sees a
  // well-formed fingerprint that does not match.
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  const auto refused = curl_.run({"--hostpubsha256", wrong, server.url("")});
  EXPECT_EQ(refused.exitCode, kCurlPeerFailedVerification) << describe(refused);
}

}  // namespace
}  // namespace gf::test
