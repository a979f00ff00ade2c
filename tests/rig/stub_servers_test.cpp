// The fault-injecting FTP stubs and the HTTPS POST recorder behave as the
// transfer tests will rely on.

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RigConfig.h"
#include "RigCurl.h"

namespace gf::test {
namespace {

// curl's exit status for a failure while receiving network data. The tests read it from the
// process that curl_ runs.
constexpr int kCurlRecvError = 56;

// "03-15-09  10:30AM" followed by `rest`: the DOS/IIS listing form.
bool isDosLine(const std::string& line, const std::string& rest) {
  // Each '0' stands for any digit and every other character for itself. Only the shape is checked,
  // so "99-99-99  99:99" passes as well.
  const std::string shape = "00-00-00  00:00";
  // The exact length is settled first, so the indexing and both substr calls below stay within the
  // line. The shape has 15 characters, so with a 5-character rest only a line of 22 goes on.
  if (line.size() != shape.size() + 2 + rest.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
  }
  const std::string meridiem = line.substr(shape.size(), 2);
  return (meridiem == "AM" || meridiem == "PM") && line.substr(shape.size() + 2) == rest;
}

bool hasDosLine(const std::string& listing, const std::string& rest) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // getline drops the '\n' but leaves the '\r' of a CRLF line end, and that one extra character
    // would fail the length check in isDosLine.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isDosLine(line, rest)) return true;
  }
  return false;
}

class StubTest : public ::testing::Test {
 protected:
  StubTest() : rig_(RigConfig::load()), curl_(rig_) {}

  const RigServer& stub(const std::string& mode) const { return rig_.server("ftpstub_" + mode); }

  // Puts a file straight into a stub's root, readable by the stub's user.
  void place(const RemoteFolder& folder, const std::string& name, const std::string& bytes) {
    // mkdir must create the folder itself, so a second place() on the same folder fails. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(::mkdir(folder.onDisk().c_str(), 0755), 0);
    const std::string path = folder.onDisk(name);
    // The temporary stream is destroyed at the end of this statement, which writes the bytes out
    // before the mode is set.
    std::ofstream(path, std::ios::binary) << bytes;
    // The mode is set explicitly because the umask may have taken read permission away when the
    // file was created.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }

  // Declared before curl_, which is constructed from it; members are initialised in this order.
  RigConfig rig_;
  RigCurl curl_;
  ScratchDir local_;
};

TEST_F(StubTest, RefusePortAnswersActiveModeWith500) {
  const RigServer& server = stub("refuse-port");
  // The transcript also holds earlier sessions. Its size now is the offset from which this run's
  // replies are searched.
  const auto before = server.transcriptSize();
  // "--ftp-port -" makes curl ask for active mode, giving the address of its own end of the
  // control connection.
  const auto active = curl_.run({"--ftp-port", "-", server.url("")});
  EXPECT_EQ(active.exitCode, kCurlFtpPortFailed) << describe(active);
  EXPECT_NE(server.transcriptSince(before).find("< 500 "), std::string::npos);

  // The same URL in passive mode must still list, which shows that the stub refuses the active
  // mode command and not the session.
  const auto passive = curl_.run({server.url("")});
  EXPECT_EQ(passive.exitCode, 0) << describe(passive);
  EXPECT_NE(passive.out.find("a.txt"), std::string::npos);
}

TEST_F(StubTest, ResetDataResetsTheDownload) {
  const RigServer& server = stub("reset-data");
  const int resetAfter = server.extraInt("reset_after");
  // The value is cast to size_t below, where a negative one would become a huge size; zero would
  // make an empty file.
  ASSERT_GT(resetAfter, 0);
  RemoteFolder folder(server, "smoke");
  // Three times the limit, so the reset falls in the middle: with a limit of 1000 the file has
  // 3000 bytes and 2000 are still due.
  place(folder, "big.bin", testBytes(3 * static_cast<std::size_t>(resetAfter)));

  const auto result = curl_.run({"-o", local_.path() + "/big.bin", server.url(folder.below("big.bin"))});
  // A reset (56), not a short transfer that ended cleanly (18).
  EXPECT_EQ(result.exitCode, kCurlRecvError) << describe(result);
}

TEST_F(StubTest, ThrottleHoldsTheRate) {
  const RigServer& server = stub("throttle");
  const int rate = server.extraInt("rate");
  ASSERT_GT(rate, 0);
  RemoteFolder folder(server, "smoke");
  // Three seconds' worth of data. With a rate of 1000, 3000 bytes take about 3 s; the check for 2
  // s leaves room for a first second's worth sent at once.
  const std::string bytes = testBytes(3 * static_cast<std::size_t>(rate));
  place(folder, "slow.bin", bytes);

  const std::string target = local_.path() + "/slow.bin";
  // The steady clock does not jump when the system time is adjusted, so the measured time can be
  // trusted as a lower bound.
  const auto began = std::chrono::steady_clock::now();
  const auto result = curl_.run({"-o", target, server.url(folder.below("slow.bin"))});
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  EXPECT_GE(took, std::chrono::seconds(2));
  // Compared inside EXPECT_TRUE so that a mismatch does not print the whole file.
  EXPECT_TRUE(readFile(target) == bytes);
}

TEST_F(StubTest, TnftpdGreetsAndSendsNothingForListDashA) {
  const RigServer& server = stub("tnftpd");
  // With --verbose curl writes the server's replies to stderr, each after "< ", while the listing
  // still goes to stdout. One run therefore shows both.
  const auto greeted = curl_.run({"--verbose", server.url("")});
  ASSERT_EQ(greeted.exitCode, 0) << describe(greeted);
  EXPECT_NE(greeted.err.find("< 220 tnftpd"), std::string::npos) << greeted.err;
  EXPECT_NE(greeted.out.find("a.txt"), std::string::npos) << "plain LIST lists";

  // For FTP, -X replaces the LIST command that curl would send. Exit code 0 with no output means
  // the transfer was accepted and empty, not refused.
  const auto dashA = curl_.run({"-X", "LIST -a", server.url("")});
  EXPECT_EQ(dashA.exitCode, 0) << describe(dashA);
  EXPECT_EQ(dashA.out.size(), 0u) << dashA.out;
}

TEST_F(StubTest, DosListsInTheIisForm) {
  const auto listing = curl_.run({stub("dos").url("")});
  ASSERT_EQ(listing.exitCode, 0) << describe(listing);
  // The rest starts right after AM or PM. Here 7 blanks, "<DIR>" and 10 blanks make 22 characters
  // before the name; below, 20 blanks, the size and one blank make 22 too, so both names start in
  // the same column.
  EXPECT_TRUE(hasDosLine(listing.out, "       <DIR>          sub")) << listing.out;
  EXPECT_TRUE(hasDosLine(listing.out, std::string(20, ' ') + "2 a.txt")) << listing.out;
}

TEST_F(StubTest, Mkd521RefusesWith521AndListsNamesAsTheirBytes) {
  // curl's exit code when the server refuses a command given with -Q.
  constexpr int kCurlQuoteError = 21;
  const RigServer& server = stub("mkd-521");
  RemoteFolder folder(server, "smoke");
  // \xE9 is a single Latin-1 byte that is not valid UTF-8 here, so a server that recodes names
  // would change it. The escape ends at 'p', which is no hex digit.
  place(folder, "r\xE9p", "latin-1");
  // This has to follow place(), which creates the parent folder.
  ASSERT_EQ(::mkdir(folder.onDisk("there").c_str(), 0755), 0);
  const auto before = server.transcriptSize();
  // A quote command runs before curl changes to the URL's folder, so it names
  // the folder from the login root.
  const auto mkd = curl_.run({"-Q", "MKD " + folder.below("there"), server.url(folder.below(""))});
  EXPECT_EQ(mkd.exitCode, kCurlQuoteError) << describe(mkd);
  EXPECT_NE(server.transcriptSince(before).find("< 521 \"there\" directory already exists."),
            std::string::npos)
      << server.transcriptSince(before);

  const auto names = curl_.run({"--list-only", server.url(folder.below(""))});
  ASSERT_EQ(names.exitCode, 0) << describe(names);
  // A listing comes in ASCII mode, where curl may drop the CR of a line end.
  std::string lines = names.out;
  // With every '\r' removed, the comparison below holds whether or not curl dropped them, and
  // still pins the order and the missing final line end.
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  EXPECT_EQ(lines, "r\xE9p\nthere") << "no line end after the last name";
}

class RecorderTest : public StubTest {
 protected:
  const RigServer& recorder() const { return rig_.server("post_recorder"); }

  RunResult request(const std::string& path, const std::string& query,
                    std::vector<std::string> options) const {
    const std::string url = recorder().url(path) + (query.empty() ? "" : "?" + query);
    // The options are a copy of the caller's, so appending changes nothing outside. The CA file
    // lets curl verify the recorder's certificate.
    options.insert(options.end(), {"--cacert", rig_.caFile(), url});
    return curl_.runWithoutLogin(options);
  }

  // The recorded requests since an offset, one JSON object each.
  std::vector<Json::Value> recordedSince(std::uintmax_t offset) const {
    std::vector<Json::Value> records;
    std::istringstream lines(recorder().transcriptSince(offset));
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (std::string line; std::getline(lines, line);) {
      Json::Value record;
      std::string errors;
      // A line that does not parse, such as a last one still being written, is skipped and not
      // reported.
      if (reader->parse(line.data(), line.data() + line.size(), &record, &errors)) {
        records.push_back(record);
      }
    }
    return records;
  }
};

TEST_F(RecorderTest, RecordsTheFormBodyVerbatimAndEchoesItsFields) {
  const auto before = recorder().transcriptSize();
  // The recorder may log other requests too; the unique query value picks out this test's own
  // record.
  const std::string marker = uniqueName("echo");
  // The fields are out of alphabetical order on purpose: a body rebuilt from sorted fields would
  // read "a=1&b=2" and fail the check below.
  const auto result = request("echo", "m=" + marker, {"--fail", "-d", "b=2&a=1"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);

  Json::Value fields;
  std::istringstream(result.out) >> fields;
  EXPECT_EQ(fields["a"].asString(), "1");
  EXPECT_EQ(fields["b"].asString(), "2");

  const auto records = recordedSince(before);
  // Points into records, which must therefore stay alive and unchanged while it is used.
  const Json::Value* mine = nullptr;
  for (const auto& record : records) {
    if (record["query"].asString() == "m=" + marker) mine = &record;
  }
  ASSERT_NE(mine, nullptr) << recorder().transcriptSince(before);
  EXPECT_EQ((*mine)["method"].asString(), "POST");
  EXPECT_EQ((*mine)["path"].asString(), "/echo");
  EXPECT_EQ((*mine)["body"].asString(), "b=2&a=1");
  EXPECT_EQ((*mine)["headers"]["content-type"].asString(), "application/x-www-form-urlencoded");
}

TEST_F(RecorderTest, RepliesByPath) {
  // "-D -" sends the response headers to stdout and -o discards the body, so out holds the headers
  // alone.
  const auto attachment = request("attachment", "filename=r.zip", {"--fail", "-D", "-", "-o", "/dev/null"});
  ASSERT_EQ(attachment.exitCode, 0) << describe(attachment);
  EXPECT_NE(attachment.out.find("Content-Disposition: attachment; filename=\"r.zip\""),
            std::string::npos)
      << attachment.out;

  // No --fail here, since it would turn the expected 503 into a curl error. Only the printed
  // status matters.
  const auto status = request("status/503", "", {"-o", "/dev/null", "-w", "%{http_code}"});
  EXPECT_EQ(status.out, "503") << describe(status);

  const auto stall = request("stall", "seconds=1", {"--fail", "-o", "/dev/null", "-w", "%{time_total}"});
  ASSERT_EQ(stall.exitCode, 0) << describe(stall);
  EXPECT_GE(std::stod(stall.out), 1.0);

  // %22 is an encoded quote, which would end the quoted filename early if it were copied into the
  // header.
  const auto badName = request("attachment", "filename=%22x", {"-o", "/dev/null", "-w", "%{http_code}"});
  EXPECT_EQ(badName.out, "400") << "a quote cannot go into the header";
}

}  // namespace
}  // namespace gf::test
