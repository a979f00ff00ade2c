/*
 * Tests LoggerController against the log file it really writes, in a temporary home. A test starts
 * the logger with a chosen stored level, sends it requests through the router and reads the file
 * back. The cases cover the start-up block, the form of an entry, the filtering by level, writing
 * from two threads and the release of the file. One test compares the router's dispatch entries
 * written directly with the same entries passed as JSON text.
 */
#include <ctime>
#include <string>
#include <thread>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Controllers/LoggerController.h"
#include "Interfaces/FileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempHome.h"

namespace {

using gf::test::RecordingReceiver;
using gf::test::TempHome;

// The file system and a stored level in place; the logger is made by each
// test once the level is chosen.
struct LoggerTest : ::testing::Test {
  // First member, so the folder holding the log is destroyed last, after the logger.
  TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  FileSystem files{toolkit, &router};
  RecordingReceiver preferences{&router, {eMsgPrefsGetLogLevel}};
  // Held by pointer because the tests create it late, and some delete it and build it again.
  std::unique_ptr<LoggerController> logger;

  LoggerTest() { router.AttachReceiver(eInterfaceFileSystem, &files); }
  ~LoggerTest() override {
    // Detached before it is deleted, so that the router does not keep a pointer to a dead
    // receiver.
    router.DeAttachReceiver(eControllerLogger);
    logger.reset();
  }
  // Starts the logger with the given reply as the stored level. An empty text leaves the
  // preferences unattached, so the request for the level finds no receiver. The preferences are
  // attached before the logger is built, so they can answer from its constructor on.
  void start(const std::string& storedReply) {
    if (!storedReply.empty()) {
      preferences.reply = storedReply;
      router.AttachReceiver(eControllerPreferences, &preferences);
    }
    logger = std::make_unique<LoggerController>(&router);
    router.AttachReceiver(eControllerLogger, logger.get());
  }
  std::string route(int receiver, int message, std::string text) {
    router.RouteMessage(receiver, message, text);
    return text;
  }
  // Returns the text after routing, which the tests compare with the request to show that logging
  // leaves it unchanged.
  std::string log(int message, const std::string& text) {
    return route(eControllerLogger, message, JsonHelper::WriteMember("message", text));
  }
  int level() {
    return JsonHelper::GetInt(
        JsonHelper::ReadStringToJson(route(eControllerLogger, eMsgLoggerGetLogLevel, "")), "level");
  }
  // Reads the file anew on each call, so a test sees what has reached the disk by then.
  std::string file() const { return TempHome::Read(home.LogFile()); }
  // What follows the start-up block.
  std::string entries() const {
    const std::string all = file();
    const std::string marker = "Verbose output set to enabled\n";
    const auto at = all.find(marker);
    // Without the marker the whole file is returned, so a missing start-up block makes the checks
    // for an empty log fail instead of passing unnoticed.
    return at == std::string::npos ? all : all.substr(at + marker.size());
  }
};

TEST_F(LoggerTest, StartsTheTraceLogInTheDataFolder) {
  start("{\"level\":19205}\n");
  EXPECT_NE(file().find(": GF build"), std::string::npos);
  EXPECT_NE(file().find(": Verbose output set to enabled\n"), std::string::npos);
  EXPECT_TRUE(entries().empty());
  // Only the data folder was made: the ids without a folder made nothing.
  EXPECT_TRUE(boost::filesystem::is_directory(home.DataFolder()));
  EXPECT_FALSE(boost::filesystem::exists(home.Root() + "/cache"));
}

TEST_F(LoggerTest, StoredLevelIsTakenAndOddValuesMeanDebug) {
  // 19200 to 19205 is the valid range. 19150 and 19206 lie just outside it, "x" is no number and
  // the empty text means no stored level at all; these four end at 19205.
  const struct {
    const char* stored;
    int level;
  } cases[] = {
      {"{\"level\":19204}\n", 19204}, {"{\"level\":19200}\n", 19200},
      {"{\"level\":19150}\n", 19205}, {"{\"level\":19206}\n", 19205},
      {"{\"level\":\"x\"}\n", 19205}, {"", 19205},
  };
  for (const auto& c : cases) {
    // Both ids must be freed first because the router keeps the receiver it already has. The
    // preferences must also be gone for the last case, which runs without them. The old logger is
    // deleted before the new one opens the same file.
    router.DeAttachReceiver(eControllerLogger);
    router.DeAttachReceiver(eControllerPreferences);
    logger.reset();
    start(c.stored);
    EXPECT_EQ(level(), c.level) << c.stored;
  }
}

TEST_F(LoggerTest, EntryFormIsTimeAsctimeWordMessageAndTwoEmptyLines) {
  start("{\"level\":19205}\n");
  // The percent sign must come out as it is, which would fail if the message were used as a format
  // string.
  EXPECT_EQ(log(eMsgLoggerInfo, "100% done, caf\xC3\xA9"),
            JsonHelper::WriteMember("message", "100% done, caf\xC3\xA9"));
  // "HH:MM:SS: " of the trace log, then "Thu Jan  5 09:03:01 2024\n".
  const std::string entry = entries();
  // 10 characters of time and 24 of asctime text put the newline at index 34; the entry must reach
  // past that for the substrings below.
  ASSERT_GT(entry.size(), 35u) << entry;
  std::tm parsed{};
  EXPECT_NE(::strptime(entry.substr(0, 10).c_str(), "%H:%M:%S: ", &parsed), nullptr) << entry;
  // Kept in a variable because strptime returns a pointer into this text, which is still read two
  // lines further on.
  const std::string asctimeText = entry.substr(10, 24);
  const char* end = ::strptime(asctimeText.c_str(), "%a %b %e %H:%M:%S %Y", &parsed);
  ASSERT_NE(end, nullptr) << entry;
  // The parse must use up all 24 characters, not just a matching start.
  EXPECT_EQ(*end, '\0') << entry;
  EXPECT_EQ(entry.substr(34), "\nGF Log Info: 100% done, caf\xC3\xA9\n\n\n");

  // Text that is not UTF-8 is read as ISO-8859-1, not written raw.
  LoggerController::WriteMessageToLog("GF Log Info: caf\xE9");
  EXPECT_NE(entries().find("GF Log Info: caf\xC3\xA9\n"), std::string::npos);
}

TEST_F(LoggerTest, LevelDecidesWhichEntriesAreWritten) {
  start("{\"level\":19204}\n");
  const struct {
    int message;
    const char* word;
  } family[] = {{eMsgLoggerDebug, "GF Log Debug: "},
                {eMsgLoggerInfo, "GF Log Info: "},
                {eMsgLoggerWarn, "GF Log Warn: "},
                {eMsgLoggerError, "GF Log Error: "},
                {eMsgLoggerFatalError, "GF Log Fatal Error: "}};
  // Goes through the levels from the quietest to the most talkative, with all five kinds of
  // message at each.
  for (int level = eLogLevelOff; level <= eLogLevelDebug; ++level) {
    route(eControllerLogger, eMsgLoggerSetLogLevel, JsonHelper::WriteMember("level", level));
    ASSERT_EQ(this->level(), level);
    for (const auto& f : family) {
      // Level and message id together, such as 19204/19103, make the text unique, so an entry left
      // by an earlier round cannot be mistaken for this one.
      const std::string tag = std::to_string(level) + "/" + std::to_string(f.message);
      EXPECT_EQ(log(f.message, tag), JsonHelper::WriteMember("message", tag));
      // An id that lies n above eMsgLoggerDebug is due from n levels below eLogLevelDebug. Debug
      // itself needs 19205, the next id is content with 19204, and at 19200 nothing is due. This
      // relies on the message ids rising one by one with their severity.
      const bool due = level >= eLogLevelDebug - (f.message - eMsgLoggerDebug);
      const bool written = entries().find(f.word + tag + "\n") != std::string::npos;
      EXPECT_EQ(written, due) << tag;
      // The answer given in advance must match what was written, since a sender may skip its entry
      // on the strength of it.
      EXPECT_EQ(logger->WantsMessage(f.message), due) << tag;
    }
  }
}

TEST_F(LoggerTest, SetLogLevelIgnoresValuesOutsideTheRangeAndReportsAMissingLevel) {
  start("{\"level\":19204}\n");
  // 1.9e9 fits an int, so it is turned down for its range and not as a missing level. These
  // refusals leave no entry, while the empty object further down is reported as an error.
  for (const char* request : {"{\"level\":19199}", "{\"level\":19206}", "{\"level\":1.9e9}"}) {
    EXPECT_EQ(route(eControllerLogger, eMsgLoggerSetLogLevel, request), "");
    EXPECT_EQ(level(), 19204) << request;
  }
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(route(eControllerLogger, eMsgLoggerSetLogLevel, "{}"), "");
  EXPECT_NE(entries().find("GF Log Error: Missing \"level\" param on SetLogLevel\n"),
            std::string::npos);
  route(eControllerLogger, eMsgLoggerSetLogLevel, "{\"level\":19200}");
  const std::string before = file();
  // The same missing level is reported again, but 19200 switches off errors too, so the file must
  // not change.
  route(eControllerLogger, eMsgLoggerSetLogLevel, "{}");
  log(eMsgLoggerFatalError, "nothing at 19200");
  EXPECT_EQ(file(), before);
}

TEST_F(LoggerTest, EntriesFromAWorkerThreadAreInTheFileAtOnce) {
  start("");
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      log(eMsgLoggerError, "worker " + std::to_string(i));
      // Read back straight after the call while the main thread is writing as well, so the entry
      // must be on disk before the call returns.
      EXPECT_NE(file().find("GF Log Error: worker " + std::to_string(i) + "\n"),
                std::string::npos);
    }
  });
  for (int i = 0; i < 50; ++i) log(eMsgLoggerWarn, "main " + std::to_string(i));
  worker.join();
  const std::string all = entries();
  // The text with its three newlines must be found in one piece, so an entry from the other thread
  // may not fall into the middle of it.
  for (int i = 0; i < 50; ++i)
    EXPECT_NE(all.find("GF Log Warn: main " + std::to_string(i) + "\n\n\n"), std::string::npos);
}

// Hands every log request on to the logger as the protocol's JSON text: the
// path the router's own entries took before the logger took them directly.
class ProtocolOnly final : public MessageReceiver {
 public:
  // Keeps a reference without owning the logger, which must therefore outlive this object.
  ProtocolOnly(DispatcherManager* router, MessageReceiver& logger)
      : MessageReceiver(router), logger_(logger) {}
  void TreatMessage(int messageId, std::string& text) override {
    logger_.TreatMessage(messageId, text);
  }
  // Passed on too, so that the level filters the entries alike on both paths.
  bool WantsMessage(int messageId) const override { return logger_.WantsMessage(messageId); }

 private:
  MessageReceiver& logger_;
};

// The text with each entry's two clock readings ("HH:MM:SS: " of the trace
// log and the asctime text after it) replaced by a mark.
std::string withoutClocks(const std::string& text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    // Goes line by line and keeps each newline; a last line without one runs to the end of the
    // text.
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    std::string line = text.substr(start, end - start);
    std::tm parsed{};
    // 34 is the 10 characters of time plus the 24 of asctime text, and both parts must parse
    // before anything is replaced. A line such as "09:03:01: Thu Jan  5 09:03:01 2024" becomes the
    // mark alone, with its newline kept.
    if (line.size() > 34 &&
        ::strptime(line.substr(0, 10).c_str(), "%H:%M:%S: ", &parsed) != nullptr &&
        ::strptime(line.substr(10, 24).c_str(), "%a %b %e %H:%M:%S %Y", &parsed) != nullptr)
      line.replace(0, 34, "<clock>");
    out += line;
    start = end;
  }
  return out;
}

TEST_F(LoggerTest, DispatchEntriesWrittenDirectlyEqualThoseOfTheProtocol) {
  start("");
  RecordingReceiver echo{&router, {eMsgAlertsDisplayWebAlert}};
  router.AttachReceiver(eInterfaceAlerts, &echo);
  ProtocolOnly protocol{&router, *logger};
  const std::string big(1 << 20, 'x');
  // The percent signs again test that text is not used as a format. In that case four newlines end
  // the entry: one from the text itself and three from the entry form. Bytes that are not UTF-8
  // are widened one by one: E9 to C3 A9, FF to C3 BF and C3 to C3 83. The plain words after
  // userPassword stay, as they are not JSON.
  const struct {
    const char* name;
    std::string text;
    const char* shown;   // in the entries
    const char* hidden;  // nowhere in the file
  } cases[] = {
      {"plain", "{\"name\":\"menu\",\"share\":\"50% %d %s\"}\n", "\"share\":\"50% %d %s\"}\n\n\n\n",
       nullptr},
      {"UTF-8", "{\"title\":\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\"}\n",
       "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", nullptr},
      {"password at depth",
       "{\"servers\":[{\"ftp\":{\"password\":\"hunter2\"}}],"
       "\"params\":\"{\\\"user_pass\\\":\\\"swordfish\\\"}\"}\n",
       "\"password\":\"***\"", "hunter2"},
      {"1 MB", "{\"content\":\"" + big + "\"}\n", "with response {\"content\":\"xxxxxxxx", nullptr},
      {"not UTF-8", "{\"name\":\"caf\xE9\",\"raw\":\"\xFF\xC3\"}\n",
       "caf\xC3\xA9\",\"raw\":\"\xC3\xBF\xC3\x83", nullptr},
      {"not JSON", "userPassword: plain words\n", "userPassword: plain words\n", nullptr},
  };
  // Routes the text once and returns only what the file gained from it, the entries for request
  // and reply. The receiver must hand the text back unmasked.
  const auto dispatched = [&](const std::string& text) {
    const size_t before = file().size();
    std::string reply = text;
    router.RouteMessage(eInterfaceAlerts, eMsgAlertsDisplayWebAlert, reply);
    EXPECT_EQ(reply, text);
    return file().substr(before);
  };
  for (const auto& c : cases) {
    const std::string direct = dispatched(c.text);
    // The id is freed before each change, because attaching to a taken id would leave the old
    // receiver in place. The logger itself is put back afterwards so that the next case starts on
    // the direct path again.
    router.DeAttachReceiver(eControllerLogger);
    router.AttachReceiver(eControllerLogger, &protocol);
    const std::string throughJson = dispatched(c.text);
    router.DeAttachReceiver(eControllerLogger);
    router.AttachReceiver(eControllerLogger, logger.get());

    // The two runs may fall in different seconds, so the clock readings are taken out before
    // comparing.
    EXPECT_EQ(withoutClocks(direct), withoutClocks(throughJson)) << c.name;
    EXPECT_NE(withoutClocks(direct).find(
                  "<clock>\nGF Log Debug: DispatcherManager dispatching message eTypeMessage "
                  "17101 to Controller 17000 with message "),
              std::string::npos)
        << c.name;
    EXPECT_NE(direct.find(c.shown), std::string::npos) << c.name;
    if (c.hidden != nullptr) {
      // Searches the whole file, which covers both paths at once.
      EXPECT_EQ(file().find(c.hidden), std::string::npos) << c.name;
    }
    EXPECT_TRUE(JsonHelper::IsValidUtf8(direct)) << c.name;
  }
  // The second password of the nested case, hidden in JSON inside a string; the table has room for
  // only one.
  EXPECT_EQ(file().find("swordfish"), std::string::npos);
}

TEST_F(LoggerTest, DeletingTheLoggerReleasesTheTraceLog) {
  start("");
  log(eMsgLoggerInfo, "before");
  router.DeAttachReceiver(eControllerLogger);
  logger.reset();
  // The function is static and can be called without a logger. With the log released, its text
  // must not reach the file, while the earlier entry stays.
  LoggerController::WriteMessageToLog("GF Log Info: after");
  EXPECT_NE(file().find("before"), std::string::npos);
  EXPECT_EQ(file().find("after"), std::string::npos);
}

}  // namespace
