/*
 * Runs the driver as a child process and checks what it answers and what it leaves on disk.
 * request() builds one line of JSON, DriverProcess sends it and hands back the answer line, and
 * replyText() and parse() unwrap that answer, whose reply is often JSON text itself. The fixture
 * gives each test a fresh home, so the paths it computes for log and settings belong to that test
 * alone. Log and journal are read after Finish(), once the driver has ended.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "ChildProcess.h"
#include "DriverProcess.h"
#include "TempFolder.h"

namespace {

using gf::test::DriverProcess;

// Text that does not parse becomes a null value. Looking up a member of null gives null again, and
// its asString() is "", so a broken answer shows up as a failed comparison and not as an
// exception.
Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

// A file that cannot be opened reads as "". A search for text that must be absent would then pass,
// so the tests also look for text that must be present in the same log.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The text travels as a JSON string, so a JSON payload is escaped once more: {"path_id":13205}
// goes out as "text":"{\"path_id\":13205}".
std::string request(int receiver, int message, const std::string& text) {
  Json::Value line(Json::objectValue);
  line["receiver"] = receiver;
  line["message"] = message;
  line["text"] = text;
  Json::StreamWriterBuilder builder;
  // With no indentation the writer keeps the object on one line, which the line-based exchange
  // needs; a newline inside the text is escaped.
  builder["indentation"] = "";
  return Json::writeString(builder, line);
}

std::string replyText(const std::string& line) { return parse(line)["reply"].asString(); }

// An empty home for each test; the driver's folders all live below it.
struct DriverTest : ::testing::Test {
  // Must stay above home: members are initialised in the order they are declared, and home is read
  // from this folder.
  const gf::test::TempFolder folder{"gf-driver"};
  const std::string home = folder.path();
  std::vector<std::string> env() const {
    return {"HOME=" + home, "XDG_CACHE_HOME", "XDG_DATA_HOME", "TZ=UTC"};
  }
  // This is the XDG default below HOME, so it holds only while XDG_DATA_HOME has no value in the
  // driver's environment.
  std::string dataFolder() const {
    return home + "/.local/share/Quillfern Software/Glintforge";
  }
  std::string logFile() const { return dataFolder() + "/gflog.txt"; }
  std::string sharedDb() const {
    return home + "/.local/share/Quillfern Software/Common/SharedSettings.qfs";
  }
};

TEST_F(DriverTest, HelpDocumentsTheScriptAndBadArgumentsAreRefused) {
  const auto help = gf::test::runProgram({gf::test::DriverPath(), "--help"}, env());
  ASSERT_TRUE(help.finished);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"\"dialogs\"", "\"page\"", "\"events\"", "--journal", "\"reply\""})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // The refusal shows in the exit code alone on this side: the output that otherwise carries
  // answers stays empty.
  const auto bad = gf::test::runProgram({gf::test::DriverPath(), "--bogus"}, env());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.out.empty());
}

TEST_F(DriverTest, StartsLikeTheApplicationAndEndsInOrderAtEndOfInput) {
  DriverProcess driver({}, env());
  // Answered only once the core has started, so the log holds its block.
  const std::string path = replyText(
      driver.Request(request(13000, 13102, "{\"path_id\":13205}")));
  // Two layers are opened here: replyText() takes the reply out of the answer line, and parse()
  // reads that reply as an object with the path.
  EXPECT_EQ(parse(path)["path"].asString(), logFile());
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
  // Nothing is left after the one answer already read, so the shutdown adds no line of its own to
  // the output.
  EXPECT_EQ(driver.RestOfOutput(), "");
  EXPECT_FALSE(gf::test::hasSanitizerReport(driver.Errors())) << driver.Errors();

  const std::string log = readFile(logFile());
  EXPECT_NE(log.find(": GF build"), std::string::npos);
  EXPECT_NE(log.find(": Verbose output set to enabled\n"), std::string::npos);
  EXPECT_NE(log.find("GF Log Info: The application has been initialized correctly.\n\n\n"),
            std::string::npos)
      << log;
}

TEST_F(DriverTest, BadLinesAnswerAnErrorAndTheDriverGoesOn) {
  DriverProcess driver({}, env());
  // Each line is paired with the single member its answer may have. The bad ones are text that is
  // not JSON, an array, a receiver given as a string, a text that is a number and an unknown
  // script key; the last case shows that text may be left out.
  const struct {
    std::string line;
    std::string member;
  } cases[] = {
      {"not json", "error"},
      {"[1,2]", "error"},
      {"{\"receiver\":\"13000\",\"message\":13102}", "error"},
      {"{\"receiver\":13000,\"message\":13102,\"text\":5}", "error"},
      {"{\"script\":{\"bogus\":1}}", "error"},
      {"{\"script\":{\"dialogs\":[]}}", "ok"},
      {"{\"receiver\":13000,\"message\":13103}", "reply"},
  };
  // One driver takes the lines in turn, so every answer after the first also shows that the bad
  // line before it did not stop the program.
  for (const auto& c : cases) {
    const Json::Value answer = parse(driver.Request(c.line));
    ASSERT_TRUE(answer.isObject()) << c.line;
    // Comparing the whole list of names refuses an answer that carries a second member beside the
    // expected one.
    EXPECT_EQ(answer.getMemberNames(), std::vector<std::string>{c.member}) << c.line;
  }
  // The empty result means no line came within the 300 ms, so this check takes that long when it
  // passes.
  EXPECT_EQ(driver.Request("  ", std::chrono::milliseconds(300)), "")
      << "blank lines are skipped without an answer";
  EXPECT_EQ(driver.Finish(), 0);
}

TEST_F(DriverTest, SeedsTheSettingsAndStoresAccountsBeforeTermination) {
  DriverProcess driver({}, env());
  EXPECT_EQ(driver.Request(request(20000, 20104, "")),
            "{\"reply\":\"{\\\"recent_projects\\\":[]}\\n\"}");
  EXPECT_TRUE(boost::filesystem::exists(sharedDb()));

  const std::string account =
      "{\"password\":\"s3cret-pw\",\"server_name\":\"u@example.org\",\"slugs\":\"{}\","
      "\"user_name\":\"u@example.org\"}";
  EXPECT_EQ(driver.Request(request(20000, 20107, account)), "{\"reply\":\"{}\"}");
  // The database is read with a separate program while the driver still runs, so the account has
  // to be on disk before Finish(). sqlite3 joins the columns with "|"; the stored name has " (GF)"
  // added to the one sent.
  const auto rows = gf::test::runProgram(
      {"/usr/bin/sqlite3", sharedDb(), "SELECT ServerName, Protocol FROM TServers;"});
  EXPECT_EQ(rows.out, "u@example.org (GF)|7\n") << rows.err;
  // The reply carries the password to its sender; the log never does.
  const Json::Value info = parse(replyText(
      driver.Request(request(20000, 20108, "{\"server_name\":\"u@example.org\"}"))));
  // The account is found by the name as it was sent, without the suffix seen in the table.
  EXPECT_EQ(info["password"], "s3cret-pw");
  // Without an e-mail address the login starts no task: nothing leaves the machine.
  driver.Request(request(12000, 12100, "{\"userEmail\":\"\",\"userPassword\":\"s3cret-pw\"}"));
  EXPECT_EQ(driver.Finish(), 0) << driver.Errors();

  const std::string log = readFile(logFile());
  // This line shows that the log did cover the message whose reply held the password; without it,
  // the search below could pass on a log that recorded nothing.
  EXPECT_NE(log.find("GF Log Debug: DispatcherManager dispatched message eTypeMessage 20108"),
            std::string::npos);
  EXPECT_EQ(log.find("s3cret-pw"), std::string::npos) << log;
}

TEST_F(DriverTest, UnattachedReceiverKeepsTheTextWithOneErrorLine) {
  DriverProcess driver({}, env());
  // The reply is the request's own text, unchanged, and not an error member: a code without a
  // receiver still counts as a well-formed request.
  EXPECT_EQ(driver.Request(request(99000, 99100, "{\"keep\":true}")),
            "{\"reply\":\"{\\\"keep\\\":true}\"}");
  EXPECT_EQ(driver.Finish(), 0);
  const std::string log = readFile(logFile());
  const std::string line =
      "GF Log Error: DispatcherManager has not the controller/interface with code 99000 attached";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // Searching again from one character past the first match finds a second copy if there is one,
  // so the two checks together mean exactly once.
  EXPECT_EQ(log.find(line, first + 1), std::string::npos);
  EXPECT_EQ(log.find("to Controller 99000"), std::string::npos) << "no dispatch lines";
}

TEST_F(DriverTest, ScriptedUserActionsAndTheJournal) {
  const std::string journal = home + "/journal.txt";
  DriverProcess driver({"--journal", journal}, env());
  EXPECT_EQ(driver.Request(R"({"script":{"events":[)"
                           R"({"window":"preferences","event":"action","control":"open_log"}]}})"),
            "{\"ok\":true}");
  EXPECT_EQ(driver.Finish(), 0);
  std::istringstream lines(readFile(journal));
  std::string line;
  bool opened = false;
  int count = 0;
  while (std::getline(lines, line)) {
    const Json::Value entry = parse(line);
    ASSERT_TRUE(entry.isObject()) << line;
    ++count;
    // A later OpenFile entry overwrites the result of an earlier one, so the last file opened has
    // to be the log.
    if (entry["call"] == "OpenFile") opened = entry["path"].asString() == logFile();
  }
  // An empty journal would skip the loop; the count tells that apart from a journal that lacks the
  // right entry.
  EXPECT_GT(count, 0);
  EXPECT_TRUE(opened);
}

// Each launch the user asks for answers a failure with an alert that gives
// the launcher's reason.
TEST_F(DriverTest, FailedLaunchesAreToldWithTheReason) {
  const std::string journal = home + "/journal.txt";
  DriverProcess driver({"--journal", journal}, env());
  // One script sets the launcher to fail and then causes two launches, a file from the preferences
  // window and a page from the menu bar.
  EXPECT_EQ(driver.Request(R"({"script":{"launcher":{"fails":true,"reason":"No such program"},)"
                           R"("events":[)"
                           R"({"window":"preferences","event":"action","control":"open_log"}],)"
                           R"("menubar":[{"choose":"gettingStarted"}]}})"),
            "{\"ok\":true}");
  EXPECT_EQ(driver.Finish(), 0);
  std::vector<std::string> seen;
  std::istringstream lines(readFile(journal));
  std::string line;
  while (std::getline(lines, line)) {
    const Json::Value entry = parse(line);
    const std::string call = entry["call"].asString();
    if (call == "OpenFile" || call == "OpenUrl") seen.push_back(call);
    if (call == "ShowDialog")
      seen.push_back(entry["message"].asString() + " | " + entry["informative"].asString());
  }
  // The full sequence is compared, so each alert must follow its own launch, and an additional
  // dialog or launch fails the test.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "OpenFile", "\u201cgflog.txt\u201d could not be opened. | No such program",
                      "OpenUrl", "The page could not be opened. | No such program"}));
}

TEST_F(DriverTest, EndedPageProcessReloadsTheEditorOnceWithOneNotice) {
  const std::string journal = home + "/journal.txt";
  DriverProcess driver({"--journal", journal}, env());
  EXPECT_EQ(driver.Request(R"({"script":{"pageEvents":[{"kind":"processEnded","text":"crashed"}]}})"),
            "{\"ok\":true}");
  EXPECT_EQ(driver.Request(R"({"script":{"pageEvents":[{"kind":"loadFinished"}]}})"),
            "{\"ok\":true}");
  EXPECT_EQ(driver.Finish(), 0);

  // What followed the event, in order.
  std::vector<std::string> after;
  std::istringstream lines(readFile(journal));
  std::string line;
  bool seen = false;
  while (std::getline(lines, line)) {
    const Json::Value entry = parse(line);
    // Once set, the flag stays set. Entries before the event are skipped, so an earlier page load
    // is not mistaken for the reload.
    seen = seen || (entry["call"] == "PageEvent" && entry["kind"] == "processEnded");
    if (!seen) continue;
    const std::string call = entry["call"].asString();
    if (call == "ShowDialog") after.push_back(call + " " + entry["message"].asString());
    if (call == "LoadPage") after.push_back(call + " " + entry["base_uri"].asString());
    // Collected only so that it can break the comparison below: a markDirty call after the event
    // would add a third element.
    if (call == "EvaluateInPage" && entry["script"].asString().find("markDirty") != std::string::npos)
      after.push_back(call + " markDirty");
  }
  const std::string index = home + "/.cache/Quillfern Software/Glintforge/editor/index.html";
  // The page had asked for nothing, so the reloaded one is not marked changed.
  EXPECT_EQ(after, (std::vector<std::string>{"ShowDialog The editor stopped unexpectedly",
                                             "LoadPage " + index}));
  const std::string log = readFile(logFile());
  EXPECT_NE(log.find("GF Log Error: The editor page's web process crashed; the editor page is "
                     "loaded again from the working folder"),
            std::string::npos)
      << log;
}


// Under a file-size limit a write past it fails as on a full disk: the
// program goes on and says what it could not keep, where the signal the
// write raises would end it by default. At 4 KB the log stops at the
// limit and loses its later lines; at 100 KB the log fits, but the copy of
// the settings seed does not, so the session keeps no settings.
TEST_F(DriverTest, AFileSizeLimitFailsTheWriteNotTheProgram) {
  const struct {
    long limit;
    bool logFits;
  } cases[] = {{4096, false}, {100 * 1024, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    DriverProcess driver({}, env(), c.limit);
    const std::string path = replyText(
        driver.Request(request(13000, 13102, "{\"path_id\":13205}")));
    EXPECT_EQ(parse(path)["path"].asString(), logFile());
    // The same answer as with a working database: a session that cannot keep settings still
    // reports an empty project list.
    EXPECT_EQ(driver.Request(request(20000, 20104, "")),
              "{\"reply\":\"{\\\"recent_projects\\\":[]}\\n\"}");
    EXPECT_EQ(driver.Finish(), 0) << driver.Errors();
    EXPECT_FALSE(gf::test::hasSanitizerReport(driver.Errors())) << driver.Errors();

    const std::string log = readFile(logFile());
    // Holds for both limits, since this line is written early enough to fall within the first 4096
    // bytes.
    EXPECT_NE(log.find(": GF build"), std::string::npos);
    if (c.logFits) {
      // Strictly below the limit, because a log of exactly that size could have been cut off
      // there.
      EXPECT_LT(log.size(), static_cast<size_t>(c.limit));
      EXPECT_NE(log.find("GF Log Error: The settings database " + sharedDb() +
                         " could not be opened, settings are not kept in this session."),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("GF Log Info: The application has been initialized correctly."),
                std::string::npos);
    } else {
      // A write that crosses the limit is carried out up to it and later ones fail, so the cut log
      // is exactly 4096 bytes long.
      EXPECT_EQ(log.size(), static_cast<size_t>(c.limit));
    }
    // Neither the settings nor a part of their copy stays behind.
    const boost::filesystem::path common = boost::filesystem::path(sharedDb()).parent_path();
    // The iterator throws if the folder is missing, so the folder itself is expected to exist, but
    // with nothing in it.
    for (boost::filesystem::directory_iterator it(common), end; it != end; ++it)
      ADD_FAILURE() << "left behind: " << it->path();
    // The next case starts from an empty home again.
    for (boost::filesystem::directory_iterator it(home), end; it != end; ++it)
      boost::filesystem::remove_all(it->path());
  }
}

}  // namespace
