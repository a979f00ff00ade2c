/*
 * Drives the real settings controller through the message router against a SQLite file in a
 * temporary home, and checks its replies, its logged errors and the rows it leaves in the file. A
 * request travels as text that the router passes by reference, and what the handler leaves in that
 * text is the reply. The fixture destroys and rebuilds the controller to act out a relaunch, while
 * a second router with its own controller acts as another process on the same file. The rows are
 * read by the sqlite3 program over a connection of its own, so those checks see what was written
 * and not what a controller remembers.
 */
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <iterator>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Controllers/PreferencesController.h"
#include "Interfaces/FileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempHome.h"

namespace {

using gf::test::RecordingLogger;
using gf::test::TempHome;
using JsonHelper::ReadStringToJson;

// A second running instance of the program on the same file.
struct OtherInstance {
  // The logger and the file system are attached before the controller, so both can be reached
  // while the init message is handled. That message comes last because it is routed and needs an
  // attached controller.
  explicit OtherInstance(gf::platform::ScriptedToolkit& toolkit) : files{toolkit, &router} {
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eControllerPreferences, &prefs);
    route(eMsgPrefsInitSettings, "");
  }
  // Detaches while both ends still exist. The members die after this body in reverse order, the
  // controller first and the router last.
  ~OtherInstance() { router.DeAttachReceiver(eControllerPreferences); }
  std::string route(int message, std::string text) {
    router.RouteMessage(eControllerPreferences, message, text);
    return text;
  }
  // Stays the first member: the others take its address when they are built and must be gone
  // before it is.
  DispatcherManager router;
  RecordingLogger logger{&router};
  FileSystem files;
  PreferencesController prefs{&router};
};

// The real settings store, seeded from the shipped copy into a fresh home.
struct PreferencesTest : ::testing::Test {
  // Declared first, so it exists before anything that opens files under it and is destroyed after
  // all of them.
  TempHome home;
  gf::platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  RecordingLogger logger{&router};
  FileSystem files{toolkit, &router};
  // Held by pointer so that one test can destroy and rebuild the controller on the same router,
  // with the same logger still collecting.
  std::unique_ptr<PreferencesController> prefs;

  PreferencesTest() {
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    restart();
  }
  ~PreferencesTest() override { stop(); }
  // Detaching comes before the reset, so the router is not left with a pointer to a destroyed
  // controller. It also runs when there is no controller, from the constructor by way of restart()
  // and from the destructor after a test has stopped by itself; resetting an empty pointer does
  // nothing.
  void stop() {
    router.DeAttachReceiver(eControllerPreferences);
    prefs.reset();
  }
  // A new controller on the same file, as at the next launch.
  void restart() {
    // The old controller has to finish with the file before the new one reads it, or values
    // written at termination would be missed.
    stop();
    prefs = std::make_unique<PreferencesController>(&router);
    router.AttachReceiver(eControllerPreferences, prefs.get());
    // The reply is the same for a store that cannot be opened, so tests that spoil the file can
    // use restart() too.
    EXPECT_EQ(route(eMsgPrefsInitSettings, ""), "{}");
  }
  // The text is a copy that the router may overwrite, so callers can pass literals and get the
  // reply back as the result.
  std::string route(int message, std::string text) {
    router.RouteMessage(eControllerPreferences, message, text);
    return text;
  }
  std::string database() const {
    return home.Root() + "/data/Quillfern Software/Common/SharedSettings.qfs";
  }
  // Columns come back separated by a bar and each row ends in a newline, so two counts read
  // "0\n0\n". It also serves for writing, as with the triggers below, and sqlite3 creates the file
  // if there is none. A failing statement fails the test with the program's error text.
  std::string sql(const std::string& query) const {
    const auto run = gf::test::runProgram({"/usr/bin/sqlite3", database(), query});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  // Collected since the fixture was built, across restarts, so tests compare the count before and
  // after a step.
  std::vector<std::string> errors() const { return logger.LinesOf(eMsgLoggerError); }
  // Holds the four members the account setter insists on. The slugs are a string that contains
  // "{}", not a nested object.
  static std::string account(const std::string& name, const std::string& password) {
    Json::Value value(Json::objectValue);
    value["server_name"] = name;
    value["user_name"] = name;
    value["password"] = password;
    value["slugs"] = "{}";
    return JsonHelper::WriteJsonToString(value);
  }
  // A second instance of the program, started after this one, stores an
  // account and quits.
  void otherInstanceStores(const std::string& name, const std::string& password) {
    // The temporary lives to the end of this statement: it is built, stores the account and is
    // destroyed here, while the fixture's own controller keeps running.
    OtherInstance(toolkit).route(eMsgPrefsSetKorvoServerInfo, account(name, password));
  }
};

// The getters need no request text. Replies are compared as exact text, with the members in
// alphabetical order and the newline the JSON writer adds.
TEST_F(PreferencesTest, FreshStoreAnswersTheDefaults) {
  // No request has been made yet, so the file must come from the init message sent by the
  // fixture's constructor.
  EXPECT_TRUE(std::ifstream(database()).good()) << "seeded from the resources";
  const struct {
    int message;
    const char* reply;
  } cases[] = {
      {eMsgPrefsGetLogLevel, "{\"level\":19205}\n"},
      {eMsgPrefsGetRecentProjects, "{\"recent_projects\":[]}\n"},
      {eMsgPrefsGetKorvoLastUserInfo, "{\"server_name\":\"\"}\n"},
      {eMsgPrefsGetRememberKorvo, "{\"remember_korvo\":true}\n"},
      {eMsgPrefsGetShowSaveAlert, "{\"show_save_alert\":true}\n"},
      {eMsgPrefsGetLastSaveLocation, "{\"folder_exists\":true,\"last_save_path\":\"\"}\n"},
      {eMsgPrefsGetLastExportLocation, "{\"last_export_path\":\"\"}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.message, ""), c.reply) << c.message;
}

TEST_F(PreferencesTest, ProgramSettingsAreStoredAtOnceWithTheirTypes) {
  // The level setter does not refuse a missing member as the other setters do: it answers success
  // and overwrites the default 19205 with 0.
  EXPECT_EQ(route(eMsgPrefsSetLogLevel, "{}"), "{}");
  EXPECT_EQ(route(eMsgPrefsGetLogLevel, ""), "{\"level\":0}\n") << "a missing level stores 0";
  route(eMsgPrefsSetLogLevel, "{\"level\":19204,\"show_save_alert\":true}");
  route(eMsgPrefsSetKorvoLastUserInfo, "{\"server_name\":\"a@example.org\"}");
  route(eMsgPrefsSetRememberKorvo, "{\"remember_korvo\":false}");
  // An integer 0 is taken as false, while "0", null and 0.5 are refused in the next test.
  route(eMsgPrefsSetShowSaveAlert, "{\"show_save_alert\":0}");  // the checkbox's integer
  // This setter takes its whole text as the path and does not parse it, so even JSON is stored
  // character for character.
  route(eMsgPrefsSetLastSaveLocation, "{\"not\":\"parsed\"}");
  // The apostrophe would end an SQL literal if it were pasted in unescaped, and the accented
  // letter checks that text beyond ASCII survives.
  route(eMsgPrefsSetLastExportLocation, "{\"path\":\"/home/u/it's \u00e9\"}");

  // ESFormat is 0 for numbers and booleans and 2 for text. LOG_LEVEL was set twice and still has
  // one row, with the later value. Sorting by name makes the output independent of the order of
  // storing.
  EXPECT_EQ(sql("SELECT ESName, ESValue, ESFormat FROM TExtraSettings ORDER BY ESName;"),
            "LAST_EXPORT_LOCATION|/home/u/it's \u00e9|2\n"
            "LAST_KORVO_VALID_USER|a@example.org|2\n"
            "LAST_SAVE_LOCATION|{\"not\":\"parsed\"}|2\n"
            "LOG_LEVEL|19204|0\n"
            "REMEMBER_LAST_KORVO_CREDENTIALS|0|0\n"
            "SHOW_PUBLISH_SAVE_ALERT|0|0\n");

  // The new controller has no memory of the values, so the replies below come from the file, with
  // the stored 0 turned back into false.
  restart();
  EXPECT_EQ(route(eMsgPrefsGetLogLevel, ""), "{\"level\":19204}\n");
  EXPECT_EQ(route(eMsgPrefsGetKorvoLastUserInfo, ""), "{\"server_name\":\"a@example.org\"}\n");
  EXPECT_EQ(route(eMsgPrefsGetRememberKorvo, ""), "{\"remember_korvo\":false}\n");
  EXPECT_EQ(route(eMsgPrefsGetShowSaveAlert, ""), "{\"show_save_alert\":false}\n");
  EXPECT_EQ(route(eMsgPrefsGetLastSaveLocation, ""),
            "{\"folder_exists\":true,\"last_save_path\":\"{\\\"not\\\":\\\"parsed\\\"}\"}\n");
  // Compared after parsing, so it does not matter whether the writer escapes the accented letter.
  EXPECT_EQ(ReadStringToJson(route(eMsgPrefsGetLastExportLocation, ""))["last_export_path"],
            "/home/u/it's \u00e9");
}

// A refused request has three marks: an empty reply where success gives "{}", exactly one more
// error line, and no new row. The cases cover absent members, wrong types, JSON that is not an
// object, and plain text.
TEST_F(PreferencesTest, MissingOrMistypedMembersAreLoggedAndChangeNothing) {
  const struct {
    int message;
    const char* request;
    const char* error;
  } cases[] = {
      {eMsgPrefsSetKorvoServerInfo, "{\"server_name\":\"a\",\"user_name\":\"a\",\"password\":\"p\"}",
       "Missing \"server_name\" or \"user_name\" or other param on SetKorvoServerInfo"},
      {eMsgPrefsSetKorvoServerInfo, "\"not an object\"\n",
       "Missing \"server_name\" or \"user_name\" or other param on SetKorvoServerInfo"},
      {eMsgPrefsGetKorvoServerInfo, "{}", "Missing \"server_name\" param on GetKorvoServerInfo"},
      {eMsgPrefsGetKorvoServerInfo, "[1]", "Missing \"server_name\" param on GetKorvoServerInfo"},
      {eMsgPrefsSetKorvoLastUserInfo, "{\"server_name\":[]}",
       "Missing \"server_name\" param on SetKorvoLastUserInfo"},
      {eMsgPrefsSetRememberKorvo, "{\"remember_korvo\":\"no\"}",
       "Missing \"remember_korvo\" param on SetRememberKorvoLastUserInfo"},
      {eMsgPrefsSetShowSaveAlert, "{}",
       "Missing \"show_save_alert\" param on SetShowSaveMessageAlert"},
      {eMsgPrefsSetShowSaveAlert, "{\"show_save_alert\":null}",
       "Missing \"show_save_alert\" param on SetShowSaveMessageAlert"},
      {eMsgPrefsSetShowSaveAlert, "{\"show_save_alert\":\"0\"}",
       "Missing \"show_save_alert\" param on SetShowSaveMessageAlert"},
      {eMsgPrefsSetRememberKorvo, "{\"remember_korvo\":0.5}",
       "Missing \"remember_korvo\" param on SetRememberKorvoLastUserInfo"},
      {eMsgPrefsSetLastExportLocation, "{\"path\":1}", "Missing \"path\" param on SetLastExportLocation"},
      {eMsgPrefsSetLastExportLocation, "/home/u/plain", "Missing \"path\" param on SetLastExportLocation"},
  };
  for (const auto& c : cases) {
    const size_t before = errors().size();
    EXPECT_EQ(route(c.message, c.request), "") << c.request;
    // Stops the test on a wrong count, since back() on an empty list would be undefined.
    ASSERT_EQ(errors().size(), before + 1) << c.request;
    EXPECT_EQ(errors().back(), c.error);
  }
  // Counted before the sweep below, because some of its requests do store something: the last save
  // location accepts any text.
  EXPECT_EQ(sql("SELECT count(*) FROM TExtraSettings; SELECT count(*) FROM TServers;"), "0\n0\n");
  // Any text at all: no handler throws.
  for (int message = eMsgPrefsInitSettings + 1; message <= eMsgPrefsGetLastExportLocation; ++message)
    for (const char* text : {"", "null", "[]", "{\"id\":\"x\",\"level\":[1]}", "\"s\"\n", "{"})
      route(message, text);
  // An exception that escapes a handler would show up as a line with this text, so one search at
  // the end covers the whole sweep.
  for (const auto& line : errors())
    EXPECT_EQ(line.find("caught an error"), std::string::npos) << line;
}

TEST_F(PreferencesTest, RecentProjectsKeepTheTenNewestWithoutDuplicates) {
  // Eleven saves are one more than the list holds: p1 drops out, leaving p11 at index 0 down to p2
  // at index 9.
  for (int i = 1; i <= 11; ++i) {
    Json::Value project(Json::objectValue);
    project["filename"] = "p" + std::to_string(i);
    project["path"] = "/w/p" + std::to_string(i) + ".gf";
    EXPECT_EQ(route(eMsgPrefsSaveRecentProject, JsonHelper::WriteJsonToString(project)), "{}");
  }
  Json::Value list = ReadStringToJson(route(eMsgPrefsGetRecentProjects, ""))["recent_projects"];
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0]["filename"], "p11");
  EXPECT_EQ(list[9]["filename"], "p2") << "the first saved is gone";

  // The path identifies a project. Saving p5's path under a new name renames the entry and moves
  // it to the front, so the list stays at ten and the file keeps one row for it.
  route(eMsgPrefsSaveRecentProject, "{\"filename\":\"again\",\"path\":\"/w/p5.gf\"}");
  list = ReadStringToJson(route(eMsgPrefsGetRecentProjects, ""))["recent_projects"];
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0]["filename"], "again");
  EXPECT_EQ(list[0]["path"], "/w/p5.gf");
  EXPECT_EQ(sql("SELECT count(*) FROM TRecentProjects WHERE ProjectPath='/w/p5.gf';"), "1\n");

  // The key is taken from the list, since the test does not assume which number the database gave.
  const int id = list[0]["id"].asInt();
  EXPECT_EQ(route(eMsgPrefsGetRecentProjectInfo, JsonHelper::WriteMember("id", id)),
            "{\"filename\":\"again\",\"id\":" + std::to_string(id) + ",\"path\":\"/w/p5.gf\"}\n");
  // An unknown id is no error: the reply repeats the id with empty strings, and deleting it below
  // still answers "{}".
  EXPECT_EQ(route(eMsgPrefsGetRecentProjectInfo, "{\"id\":99999}"),
            "{\"filename\":\"\",\"id\":99999,\"path\":\"\"}\n");
  EXPECT_EQ(route(eMsgPrefsDeleteRecentProject, JsonHelper::WriteMember("id", id)), "{}");
  EXPECT_EQ(route(eMsgPrefsDeleteRecentProject, "{\"id\":99999}"), "{}");
  // Only a deletion that reached the file survives this. Ten entries less one leave nine, and p11
  // is in front again.
  restart();
  list = ReadStringToJson(route(eMsgPrefsGetRecentProjects, ""))["recent_projects"];
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0]["filename"], "p11");
}

TEST_F(PreferencesTest, RecentProjectsOfTwoRunningInstancesStayTenWithoutDuplicates) {
  // Starts while the fixture's controller is already running, so neither one learns from its start
  // what the other saves later.
  OtherInstance other(toolkit);
  // Takes the route function as a parameter, so the same request can go to either instance.
  const auto save = [](const std::function<std::string(int, std::string)>& to, const std::string& path) {
    to(eMsgPrefsSaveRecentProject, "{\"filename\":\"f\",\"path\":\"" + path + "\"}");
  };
  const auto here = [this](int m, std::string t) { return route(m, std::move(t)); };
  const auto there = [&other](int m, std::string t) { return other.route(m, std::move(t)); };
  // Fifteen rounds offer 31 different paths, 15 from each side and the shared one, so the limit of
  // ten is passed early and then has to hold under alternating writers.
  for (int i = 0; i < 15; ++i) {
    save(here, "/w/a" + std::to_string(i) + ".gf");
    save(there, "/w/b" + std::to_string(i) + ".gf");
    save(there, "/w/both.gf");  // a path both lists already hold: one entry
    save(here, "/w/both.gf");
    // SQLite prints a comparison as 1 or 0. Checking in each round catches a brief overflow or
    // duplicate that a later save would have tidied away.
    EXPECT_EQ(sql("SELECT count(*) <= 10, count(*) = count(DISTINCT ProjectPath) FROM TRecentProjects;"),
              "1|1\n")
        << i;
  }
  // The last round saved a14, b14 and then the shared path twice, so the shared one leads and b14
  // follows. This instance must list b14 although the other one saved it.
  const Json::Value list = ReadStringToJson(route(eMsgPrefsGetRecentProjects, ""))["recent_projects"];
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0]["path"], "/w/both.gf");
  EXPECT_EQ(list[1]["path"], "/w/b14.gf");

  // A list that grew past ten before keeps the ten newest at the next save.
  sql("INSERT INTO TRecentProjects(IDApp, ProjectName, ProjectPath) SELECT IDApp, 'grown', ProjectPath || '.2'"
      " FROM TRecentProjects;");
  // The copies double the ten rows to twenty and count as the newest. This save adds one more and
  // trims to ten: the new path and nine of the copies.
  save(there, "/w/last.gf");
  EXPECT_EQ(sql("SELECT count(*) FROM TRecentProjects WHERE ProjectName='grown';"), "9\n");
  EXPECT_EQ(sql("SELECT count(*) FROM TRecentProjects;"), "10\n");
}

TEST_F(PreferencesTest, KorvoAccountsAreWrittenThroughWithTheirKey) {
  const std::string account =
      "{\"password\":\"s3cret\",\"server_name\":\"a@example.org\",\"slugs\":\"{}\","
      "\"user_name\":\"a@example.org\"}";
  EXPECT_EQ(route(eMsgPrefsSetKorvoServerInfo, account), "{}");
  // In the file before termination, password enciphered.
  EXPECT_EQ(sql("SELECT ServerName, ServerUser, Protocol, ServerPass<>'s3cret' FROM TServers;"),
            "a@example.org (GF)|a@example.org|7|1\n");
  const Json::Value stored =
      ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo, "{\"server_name\":\"a@example.org\"}"));
  // The lookup uses the plain name without the suffix, and the password comes back readable.
  EXPECT_EQ(stored["user_name"], "a@example.org");
  EXPECT_EQ(stored["password"], "s3cret");
  EXPECT_EQ(stored["slugs"], "{}");
  EXPECT_GE(stored["server_id"].asInt(), 1) << "the new record has its key at once";

  // A new password changes only the password.
  route(eMsgPrefsSetKorvoServerInfo,
        "{\"password\":\"n3w\",\"server_name\":\"a@example.org\",\"slugs\":\"{}\","
        "\"user_name\":\"a@example.org\"}");
  // An unchanged IDServer shows that the row was updated, not deleted and inserted again. The
  // plain columns beside count(*) are well defined here because there is just one row.
  EXPECT_EQ(sql("SELECT count(*), ServerName, Protocol, IDServer FROM TServers;"),
            "1|a@example.org (GF)|7|" + std::to_string(stored["server_id"].asInt()) + "\n");
  restart();
  const Json::Value changed =
      ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo, "{\"server_name\":\"a@example.org\"}"));
  EXPECT_EQ(changed["password"], "n3w");
  EXPECT_EQ(changed["server_id"], stored["server_id"]);

  // An unknown account is not an error either: the name is repeated, the texts are empty and
  // server_id is -1.
  EXPECT_EQ(route(eMsgPrefsGetKorvoServerInfo, "{\"server_name\":\"b@example.org\"}"),
            "{\"password\":\"\",\"server_id\":-1,\"server_name\":\"b@example.org\",\"slugs\":\"\","
            "\"user_name\":\"\"}\n");

  // No password reaches a log line.
  for (const auto& [id, line] : logger.Lines()) {
    // Lines of every level are searched here, not only the errors, for the old password and the
    // new one.
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(line.find("n3w"), std::string::npos) << line;
  }
}

// A second instance of the program on the same file stores an account; the
// first, started before it, then stores another and quits.
TEST_F(PreferencesTest, AnAccountAnotherInstanceStoredSurvivesThisOnesWritesAndQuit) {
  otherInstanceStores("b@example.org", "b-pw");
  // Makes sure the other account is in the file before this instance writes; without it the checks
  // below would prove nothing.
  ASSERT_EQ(sql("SELECT ServerName FROM TServers;"), "b@example.org (GF)\n");

  route(eMsgPrefsSetKorvoServerInfo,
        "{\"password\":\"a-pw\",\"server_name\":\"a@example.org\",\"slugs\":\"{}\","
        "\"user_name\":\"a@example.org\"}");
  // Quitting is part of the test because accounts can also be written at termination. If that
  // replaced the table with this instance's own list, b would be lost.
  stop();
  EXPECT_EQ(sql("SELECT ServerName FROM TServers ORDER BY ServerName;"),
            "a@example.org (GF)\nb@example.org (GF)\n");
  restart();
  // The password was enciphered by the other instance, so this also shows that either one can read
  // what the other wrote.
  EXPECT_EQ(JsonHelper::GetString(ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo,
                                                         "{\"server_name\":\"b@example.org\"}")),
                                  "password"),
            "b-pw");
}

// Both instances log in to one account: it stays one record, with the
// password stored last.
TEST_F(PreferencesTest, AnAccountBothInstancesStoreStaysOneRecord) {
  otherInstanceStores("b@example.org", "first");
  // This controller started before the account existed, so it has to match the row in the file,
  // not just its own list, to avoid adding a second one.
  route(eMsgPrefsSetKorvoServerInfo, account("b@example.org", "second"));
  EXPECT_EQ(sql("SELECT count(*) FROM TServers;"), "1\n");
  EXPECT_EQ(JsonHelper::GetString(ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo,
                                                         "{\"server_name\":\"b@example.org\"}")),
                                  "password"),
            "second");
  // The check above may be answered from memory; after the restart the same answer must come from
  // the file.
  restart();
  EXPECT_EQ(JsonHelper::GetString(ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo,
                                                         "{\"server_name\":\"b@example.org\"}")),
                                  "password"),
            "second");
}

TEST_F(PreferencesTest, StoreThatWillNotOpenAnswersDefaultsAndWritesNothing) {
  stop();
  boost::filesystem::remove_all(home.Root() + "/data");
  boost::filesystem::create_directories(home.Root() + "/data/Quillfern Software");
  // A plain file takes the place of the folder that should hold the database, so neither the
  // folder nor the seeded copy can be created.
  std::ofstream(home.Root() + "/data/Quillfern Software/Common") << "a file, not a folder";
  restart();
  EXPECT_EQ(route(eMsgPrefsGetLogLevel, ""), "{\"level\":19205}\n");
  // The setter answers as if it had worked, but the next read gives the default again: a level
  // that cannot be stored is not kept in memory either.
  EXPECT_EQ(route(eMsgPrefsSetLogLevel, "{\"level\":19200}"), "{}");
  EXPECT_EQ(route(eMsgPrefsGetLogLevel, ""), "{\"level\":19205}\n");
  EXPECT_EQ(route(eMsgPrefsSaveRecentProject, "{\"filename\":\"a\",\"path\":\"/a.gf\"}"), "{}");
  EXPECT_EQ(route(eMsgPrefsGetRecentProjects, ""), "{\"recent_projects\":[]}\n");
  EXPECT_EQ(route(eMsgPrefsSetKorvoServerInfo,
                  "{\"password\":\"p\",\"server_name\":\"a\",\"slugs\":\"\",\"user_name\":\"a\"}"),
            "{}");
  // The request was accepted, yet the account has no record key because no row could be written.
  EXPECT_EQ(JsonHelper::GetInt(ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo,
                                                      "{\"server_name\":\"a\"}")),
                               "server_id"),
            -1);
}

// The application starts the logger after this controller: a store that did
// not open is reported with the first message the logger can hear, once, and
// every change that is then lost says so.
TEST_F(PreferencesTest, AStoreThatDidNotOpenIsReportedOnceAndEveryLostChangeLogged) {
  const std::string garbage(4096, 'x');
  // Each entry spoils the file in its own way and gives the tail expected on the report. The
  // truncated file keeps its header, so SQLite accepts it as a database and then misses pages. The
  // last one is a valid database that merely lacks the tables, so there is no SQLite error to
  // append.
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string why;
  } stores[] = {
      {"not a database", [&] { std::ofstream(database(), std::ios::trunc) << garbage; },
       ". Failed to open the settings database: file is not a database."},
      {"truncated", [&] { boost::filesystem::resize_file(database(), 20000); },
       ". Failed to open the settings database: database disk image is malformed."},
      {"no tables of ours",
       [&] {
         boost::filesystem::remove(database());
         sql("CREATE TABLE t(a);");
       },
       ""},
  };
  for (const auto& store : stores) {
    SCOPED_TRACE(store.what);
    // The controller must let go of the file before it is spoiled, and the restart below then
    // meets the damage at opening.
    stop();
    store.spoil();
    // Without a logger the failure cannot be reported when it happens, so the controller has to
    // remember it.
    router.DeAttachReceiver(eControllerLogger);
    restart();
    route(eMsgPrefsGetLogLevel, "");  // as the logger's constructor asks
    router.AttachReceiver(eControllerLogger, &logger);
    // Counted once the logger is back and before any further request. The first of the two
    // requests below brings the report and the second adds nothing, which makes one line in total.
    const size_t before = errors().size();
    route(eMsgPrefsGetRecentProjects, "");
    route(eMsgPrefsGetLogLevel, "");
    ASSERT_EQ(errors().size(), before + 1);
    EXPECT_EQ(errors().back(), "The settings database " + database() +
                                   " could not be opened, settings are not kept in this session" +
                                   store.why);

    const struct {
      int message;
      const char* request;
      const char* error;
    } changes[] = {
        {eMsgPrefsSetLogLevel, "{\"level\":19200}", "The setting LOG_LEVEL"},
        {eMsgPrefsSetShowSaveAlert, "{\"show_save_alert\":false}", "The setting SHOW_PUBLISH_SAVE_ALERT"},
        {eMsgPrefsSetLastSaveLocation, "/home/u/sites", "The setting LAST_SAVE_LOCATION"},
        {eMsgPrefsSaveRecentProject, "{\"filename\":\"a\",\"path\":\"/a.gf\"}", "The recent project /a.gf"},
        {eMsgPrefsSetKorvoServerInfo,
         "{\"password\":\"p\",\"server_name\":\"a\",\"slugs\":\"\",\"user_name\":\"a\"}",
         "The Korvo account a"},
    };
    for (const auto& c : changes) {
      // The reply is the same as for a stored change, so the log line is the only sign of the
      // loss.
      EXPECT_EQ(route(c.message, c.request), "{}");
      ASSERT_FALSE(errors().empty());
      EXPECT_EQ(errors().back(), std::string(c.error) + " could not be stored in the settings database");
    }
    // One report of the failed opening and one line for each of the five changes, so before + 6:
    // the opening error is not repeated with each lost change.
    EXPECT_EQ(errors().size(), before + 1 + std::size(changes));
    // A fresh copy of the seed for the next case.
    stop();
    // With the damaged file gone, the restart seeds a new one, and the next case starts from a
    // working store.
    boost::filesystem::remove(database());
    restart();
  }
}

// An open store that refuses a write: the change is logged as lost.
TEST_F(PreferencesTest, AWriteTheStoreRefusesIsLogged) {
  // The triggers make each insert into the two tables fail while reading still works, so the store
  // counts as open and only the writes are refused.
  sql("CREATE TRIGGER r1 BEFORE INSERT ON TExtraSettings BEGIN SELECT RAISE(ABORT,'no'); END;"
      "CREATE TRIGGER r2 BEFORE INSERT ON TRecentProjects BEGIN SELECT RAISE(ABORT,'no'); END;");
  route(eMsgPrefsSetLogLevel, "{\"level\":19200}");
  route(eMsgPrefsSaveRecentProject, "{\"filename\":\"a\",\"path\":\"/a.gf\"}");
  // Compares the whole list of errors, so an additional line would fail as well as a missing one.
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "The setting LOG_LEVEL could not be stored in the settings database",
                          "The recent project /a.gf could not be stored in the settings database"}));
  EXPECT_EQ(route(eMsgPrefsGetLogLevel, ""), "{\"level\":19205}\n");

  // An account the store refused is kept and written at termination.
  sql("CREATE TRIGGER r3 BEFORE INSERT ON TServers BEGIN SELECT RAISE(ABORT,'no'); END;");
  route(eMsgPrefsSetKorvoServerInfo, account("a@example.org", "kept"));
  EXPECT_EQ(errors().back(), "The Korvo account a@example.org could not be stored in the settings database");
  // The trigger has to go before stop(), or the second attempt at termination would be refused
  // like the first.
  sql("DROP TRIGGER r3;");
  stop();
  EXPECT_EQ(sql("SELECT ServerName FROM TServers;"), "a@example.org (GF)\n");
}

TEST_F(PreferencesTest, WorkerThreadWritesWhileTheMainThreadReads) {
  // Both threads use one router and one controller, so requests that touch the same account and
  // the same file can overlap.
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      Json::Value account(Json::objectValue);
      account["server_name"] = "w@example.org";
      account["user_name"] = "w@example.org";
      account["password"] = "pw" + std::to_string(i);
      account["slugs"] = "{}";
      route(eMsgPrefsSetKorvoServerInfo, JsonHelper::WriteJsonToString(account));
      route(eMsgPrefsSetKorvoLastUserInfo, "{\"server_name\":\"w@example.org\"}");
    }
  });
  for (int i = 0; i < 20; ++i) {
    route(eMsgPrefsGetRecentProjects, "");
    route(eMsgPrefsGetKorvoServerInfo, "{\"server_name\":\"w@example.org\"}");
    // The remainder gives only /m0, /m1 and /m2, so twenty saves must end as three rows.
    route(eMsgPrefsSaveRecentProject, "{\"filename\":\"m\",\"path\":\"/m" + std::to_string(i % 3) + "\"}");
  }
  // The results are fixed only after the join: the worker's last password is pw19, and its twenty
  // stores of one account make one row. Replies during the loops depend on timing and are not
  // checked.
  worker.join();
  EXPECT_EQ(JsonHelper::GetString(ReadStringToJson(route(eMsgPrefsGetKorvoServerInfo,
                                                         "{\"server_name\":\"w@example.org\"}")),
                                  "password"),
            "pw19");
  EXPECT_EQ(sql("SELECT count(*) FROM TServers;"), "1\n");
  EXPECT_EQ(sql("SELECT count(*) FROM TRecentProjects;"), "3\n");
}

}  // namespace
