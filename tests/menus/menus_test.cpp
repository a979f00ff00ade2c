#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "ChildProcess.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"
#include "Session.h"
#include "FsTestSupport.h"
#include "TempFolder.h"

namespace gf::test {
namespace {

Json::Value parse(const std::string& text) { return JsonHelper::ReadStringToJson(text); }

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quitting ends the driver: a later line meets a closed pipe.
    std::signal(SIGPIPE, SIG_IGN);
    session = std::make_unique<Session>(folder.path());
  }
  void TearDown() override {
    if (!session || !session->Running()) return;
    EXPECT_EQ(session->Finish(), 0) << session->Stderr();
    EXPECT_FALSE(hasSanitizerReport(session->Stderr())) << session->Stderr();
  }

  // Menu bar uses as gf-dispatch's "menubar" script takes them.
  void Use(const std::string& uses) {
    Json::Value script(Json::objectValue);
    script["menubar"] = parse(uses);
    Sync(script);
  }
  // The driver answers a script before it runs what the script queued; the
  // next line is read once that is done.
  void Sync(const Json::Value& script) {
    session->Script(script);
    session->Script(Json::Value(Json::objectValue));
  }
  // A control's value is set first when one is given.
  void Event(const std::string& window, const std::string& event, const std::string& control = "",
             const std::string& value = "") {
    Json::Value script = parse(R"({"events":[{}]})");
    script["events"][0]["window"] = window;
    script["events"][0]["event"] = event;
    if (!control.empty()) script["events"][0]["control"] = control;
    if (!value.empty()) script["events"][0]["value"] = value;
    Sync(script);
  }
  // Each command's state the last time the menu opened.
  Json::Value Shown(const std::string& menu) const {
    Json::Value last;
    for (const auto& entry : session->Journal("MenuShown"))
      if (entry["menu"] == menu) last = entry["items"];
    return last;
  }
  Json::Value LastUse() const {
    const auto uses = session->Journal("MenuBarCommand");
    return uses.empty() ? Json::Value() : uses.back();
  }
  size_t Count(size_t mark, int receiver, int message) const {
    size_t count = 0;
    for (const auto& dispatch : session->Since(mark))
      if (dispatch.receiver == receiver && dispatch.message == message) ++count;
    return count;
  }
  // The texts of the requests sent to the page (14100) since the mark.
  std::vector<std::string> PageRequests(size_t mark) const {
    std::vector<std::string> texts;
    for (const auto& dispatch : session->Since(mark))
      if (dispatch.receiver == eInterfaceWebBrowser && dispatch.message == 14100)
        texts.push_back(dispatch.text);
    return texts;
  }
  size_t PageCalls(int method) const {
    size_t count = 0;
    for (const auto& call : session->Journal("CallPage"))
      if (parse(call["request"].asString())["method"] == method) ++count;
    return count;
  }

  TempFolder folder{"gf-menus", "menus é"};
  std::unique_ptr<Session> session;
};

// The enabling rule of every File and Edit item, with the window's state
// and the page's answer about changes as they vary.
TEST_F(MenuTest, ItemsAreEnabledByTheirRule) {
  struct Row {
    const char* name;
    const char* state;  // "key", "resigned", "hidden"
    const char* changes;  // what the page answers to 14212: "true", "false", "fails"
    const char* expectedFile;
    const char* expectedView;
  };
  const std::vector<Row> rows = {
      {"unsaved work, window key", "key", "true",
       R"({"new":true,"newFromLayout":true,"open":true,"recent":true,"save":true,"saveAs":true,
           "revert":false,"export":true,"publish":false,"settings":false,"quit":true})",
       R"({"elements":true,"design":true,"theme":true,"wireframes":true,"preview":true,
           "browsers":true})"},
      {"nothing to save", "key", "false",
       R"({"new":true,"newFromLayout":true,"open":true,"recent":true,"save":false,"saveAs":true,
           "revert":false,"export":true,"publish":false,"settings":false,"quit":true})",
       R"({"elements":true,"design":true,"theme":true,"wireframes":true,"preview":true,
           "browsers":true})"},
      // The core compares its model then: an untouched project has nothing.
      {"page fails to answer", "key", "fails",
       R"({"new":true,"newFromLayout":true,"open":true,"recent":true,"save":false,"saveAs":true,
           "revert":false,"export":true,"publish":false,"settings":false,"quit":true})",
       R"({"elements":true,"design":true,"theme":true,"wireframes":true,"preview":true,
           "browsers":true})"},
      {"another window has the focus", "resigned", "true",
       R"({"new":false,"newFromLayout":false,"open":false,"recent":true,"save":true,"saveAs":true,
           "revert":false,"export":true,"publish":false,"settings":false,"quit":false})",
       R"({"elements":false,"design":false,"theme":true,"wireframes":false,"preview":false,
           "browsers":true})"},
      {"main window hidden", "hidden", "false",
       R"({"new":true,"newFromLayout":false,"open":true,"recent":true,"save":false,"saveAs":true,
           "revert":false,"export":true,"publish":false,"settings":false,"quit":false})",
       R"({"elements":false,"design":false,"theme":true,"wireframes":false,"preview":false,
           "browsers":true})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    session = std::make_unique<Session>(folder.path());
    if (std::string(row.changes) == "fails")
      session->Script(parse(R"({"page":{"14212":{"returns":7}}})"));
    else
      session->SetChanges(std::string(row.changes) == "true");
    if (std::string(row.state) == "resigned") Event("main", "resign");
    if (std::string(row.state) == "hidden") Use(R"([{"choose":"close"}])");
    const size_t mark = session->Mark();
    const size_t asked = PageCalls(14212);
    Use(R"([{"show":"File"},{"show":"View"}])");
    EXPECT_EQ(parse(row.expectedFile), Shown("File"));
    EXPECT_EQ(parse(row.expectedView), Shown("View"));
    // Save's rule asks the core, and the core the page, at every showing.
    EXPECT_EQ(1u, Count(mark, eControllerProject, 10103));
    EXPECT_EQ(asked + 1, PageCalls(14212));
    EXPECT_EQ(0u, Count(mark, eControllerApp, 11100));
    EXPECT_EQ(0, session->Finish());
  }
  session.reset();
}

TEST_F(MenuTest, EditItemsAskForTheWindowOnlyWhereTheRuleSaysSo) {
  Event("main", "resign");
  Use(R"([{"show":"Edit"},{"show":"Window"},{"show":"Help"}])");
  EXPECT_EQ(parse(R"({"undo":true,"redo":true,"cut":false,"copy":false,"paste":false,
                      "delete":false,"preferences":false})"),
            Shown("Edit"));
  EXPECT_EQ(parse(R"({"minimise":false,"zoom":false,"maximise":false,"close":false})"),
            Shown("Window"));
  EXPECT_EQ(parse(R"({"guide":false,"gettingStarted":false,"develop":false,"showSplashWindow":true})"),
            Shown("Help"));
  Event("main", "key");
  Use(R"([{"show":"Edit"}])");
  EXPECT_EQ(parse(R"({"undo":true,"redo":true,"cut":true,"copy":true,"paste":true,
                      "delete":true,"preferences":true})"),
            Shown("Edit"));
}

// A shortcut asks the same rule as its item, at the moment it is pressed.
TEST_F(MenuTest, ShortcutsObeyTheItemsRule) {
  size_t mark = session->Mark();
  Use(R"([{"key":"<Control>s"}])");
  EXPECT_EQ(1u, Count(mark, eControllerProject, 10103));
  EXPECT_EQ(0u, Count(mark, eControllerApp, 11100));
  EXPECT_FALSE(LastUse()["enabled"].asBool());

  session->SetChanges(true);
  session->Answer({Session::Button(1)});  // the save panel, cancelled
  mark = session->Mark();
  Use(R"([{"key":"<Control>s"}])");
  EXPECT_EQ(1u, Count(mark, eControllerProject, 10103));
  EXPECT_EQ(1u, Count(mark, eControllerApp, 11100));
  EXPECT_TRUE(LastUse()["enabled"].asBool());

  // Never enabled, whatever the key.
  mark = session->Mark();
  Use(R"([{"choose":"revert"},{"choose":"publish"},{"choose":"settings"},{"key":"<Control>w"}])");
  EXPECT_EQ(0u, Count(mark, eControllerApp, 11105));
  EXPECT_EQ(0u, Count(mark, eControllerApp, 11106));
  EXPECT_TRUE(session->Journal("ShowWindow").empty() ||
              session->Journal("ShowWindow").back()["window"] != "settings");
  EXPECT_EQ(Json::Value(false), LastUse()["found"]);  // no item owns Ctrl+W
}

// Save As, Export, Apply Theme and Preview in hand their work to the
// editor page: they wait until it has set itself up, and a shortcut does
// not get round that.
TEST_F(MenuTest, PageItemsWaitUntilTheEditorPageHasSetItselfUp) {
  auto pageItems = [&] {
    Use(R"([{"show":"File"},{"show":"View"}])");
    const Json::Value file = Shown("File");
    const Json::Value view = Shown("View");
    return std::vector<bool>{file["saveAs"].asBool(), file["export"].asBool(),
                             view["theme"].asBool(), view["browsers"].asBool()};
  };
  const std::vector<bool> enabled(4, true);
  const std::vector<bool> disabled(4, false);
  EXPECT_EQ(enabled, pageItems());

  // A new document began to load: its page has not run yet.
  Sync(parse(R"({"pageEvents":[{"kind":"loadStarted"}]})"));
  EXPECT_EQ(disabled, pageItems());
  const size_t mark = session->Mark();
  Use(R"([{"key":"<Shift><Control>s"},{"key":"<Control>e"}])");
  EXPECT_EQ(0u, Count(mark, eControllerApp, 11101));
  EXPECT_EQ(0u, Count(mark, eControllerApp, 11107));
  EXPECT_EQ(Json::Value(false), LastUse()["enabled"]);

  // Its web process ended: the editor is loaded again and sets itself up.
  Sync(parse(R"({"pageEvents":[{"kind":"processEnded","text":"crashed"}]})"));
  EXPECT_EQ(enabled, pageItems());
  // Again before that load finished: the editor stays empty.
  Sync(parse(R"({"pageEvents":[{"kind":"processEnded","text":"crashed"}]})"));
  EXPECT_EQ(disabled, pageItems());
}

// What each page command sends: "params" is the compact text of an object
// with its newline; undo and redo carry none.
TEST_F(MenuTest, PageCommandsSendTheirRequests) {
  struct Row {
    const char* use;
    std::vector<std::string> requests;
  };
  const std::vector<Row> rows = {
      {R"({"choose":"preview"})", {R"({"method":14219,"params":"{\"type\":\"Preview\"}\n"})"}},
      {R"({"choose":"elements"})", {R"({"method":14200,"params":"{\"type\":\"Elements\"}\n"})"}},
      {R"({"choose":"design"})", {R"({"method":14200,"params":"{\"type\":\"Design\"}\n"})"}},
      {R"({"choose":"theme"})", {R"({"method":14200,"params":"{\"type\":\"Theme\"}\n"})"}},
      {R"({"key":"<Control>z"})", {R"({"method":14206})"}},
      {R"({"choose":"redo"})", {R"({"method":14207})"}},
      {R"({"key":"<Shift><Control>z"})", {R"({"method":14207})"}},
      // The page gives nothing to copy: the view copies its own selection.
      {R"({"key":"<Control>c"})", {R"({"method":14203})"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.use);
    const size_t mark = session->Mark();
    Use("[" + std::string(row.use) + "]");
    std::vector<std::string> sent;
    for (const auto& text : PageRequests(mark)) sent.push_back(parse(text).toStyledString());
    std::vector<std::string> expected;
    for (const auto& text : row.requests) expected.push_back(parse(text).toStyledString());
    EXPECT_EQ(expected, sent);
  }
}

TEST_F(MenuTest, ApplyThemeRemovesThePreviewFolderBeforeThePageHears) {
  const std::string preview = session->Working() + "/preview";
  writeFile(preview + "/index.html", "old");
  const size_t mark = session->Mark();
  Use(R"([{"choose":"theme"}])");
  std::vector<std::string> order;
  for (const auto& dispatch : session->Since(mark))
    if (dispatch.Id() == "13000/13106" || dispatch.Id() == "14000/14100")
      order.push_back(dispatch.Id());
  EXPECT_EQ((std::vector<std::string>{"13000/13106", "14000/14100"}), order);
  EXPECT_FALSE(exists(preview));
}

TEST_F(MenuTest, WindowItemsShowAndHideWithoutAskingToSave) {
  session->SetChanges(true);
  const size_t mark = session->Mark();
  Use(R"([{"choose":"close"}])");
  EXPECT_EQ("main", session->Journal("HideWindow").back()["window"].asString());
  EXPECT_TRUE(session->Journal("ShowDialog").empty());
  EXPECT_EQ(0u, Count(mark, eControllerApp, 11114));
  // The toolbar's and menu's windows; Settings through the toolbar only.
  Event("main", "key");
  Use(R"([{"key":"<Control>comma"},{"key":"<Control>m"}])");
  EXPECT_EQ("preferences", session->Journal("ShowWindow").back()["window"].asString());
  Event("main", "key");
  Use(R"([{"key":"<Control>m"}])");
  EXPECT_EQ(1u, session->Journal("MinimiseWindow").size());
}

// Zoom toggles between the work area and the frame before it; maximise
// remembers the work area, so a zoom after it restores nothing.
TEST_F(MenuTest, ZoomTogglesAndMaximiseRemembersTheWorkArea) {
  session->Script(parse(R"({"screen":{"x":0,"y":30,"width":1600,"height":870}})"));
  Use(R"([{"choose":"zoom"},{"choose":"zoom"},{"choose":"maximise"},{"choose":"zoom"}])");
  std::vector<std::string> frames;
  for (const auto& frame : session->Journal("SetWindowFrame"))
    frames.push_back(frame["x"].asString() + "," + frame["y"].asString() + " " +
                     frame["width"].asString() + "x" + frame["height"].asString());
  EXPECT_EQ((std::vector<std::string>{"0,30 1600x870", "40,40 1200x800", "0,30 1600x870",
                                      "0,30 1600x870"}),
            frames);
}

TEST_F(MenuTest, ZoomWithoutAnEarlierFrameLeavesTheWindowAlone) {
  session->Script(parse(R"({"screen":{"x":0,"y":0,"width":1000,"height":700}})"));
  Use(R"([{"choose":"zoom"}])");
  EXPECT_TRUE(session->Journal("SetWindowFrame").empty());
}

// Quit with unsaved work: Cancel keeps running with nothing pending; Don't
// Save ends the driver without writing a file.
TEST_F(MenuTest, QuitAsksFirstWhenThereAreChanges) {
  session->SetChanges(true);
  session->Answer({Session::Button(2)});
  const size_t mark = session->Mark();
  Use(R"([{"key":"<Control>q"}])");
  ASSERT_EQ(1u, Count(mark, eControllerApp, 11113));
  EXPECT_EQ(11200, parse(session->Route(eControllerApp, 11120))["enum"].asInt());
  session->Answer({Session::Button(1)});
  Use(R"([{"key":"<Control>q"}])");
  EXPECT_EQ(0, session->Route(eControllerApp, 11120).rfind("<no reply", 0));
  EXPECT_EQ(0u, Count(mark, eInterfaceSaveActions, 26102));
  EXPECT_EQ(0, session->Finish());
}

TEST_F(MenuTest, QuitWithNothingUnsavedEndsAtOnce) {
  Use(R"([{"choose":"quit"}])");
  EXPECT_EQ(0, session->Route(eControllerApp, 11120).rfind("<no reply", 0));
  EXPECT_EQ(0, session->Finish());
}

// The reply comes first; the quit or the close follows once the dispatch
// has returned.
TEST_F(MenuTest, MainWindowReceiverEndsOrClosesAfterItsReply) {
  EXPECT_EQ("", session->Route(eInterfaceMainWindow, 22103));
  EXPECT_EQ(1u, session->Journal("CloseMainWindow").size());
  // No save-and-quit pending: the held-back quit is refused.
  EXPECT_EQ("", session->Route(eInterfaceMainWindow, 22102));
  ASSERT_EQ(1u, session->Journal("AnswerPendingQuit").size());
  EXPECT_FALSE(session->Journal("AnswerPendingQuit")[0]["terminate"].asBool());
}

// Open Recent brings the main window back as it opens the project.
TEST_F(MenuTest, OpenRecentPresentsTheMainWindow) {
  const std::string project = folder.path() + "/recent.gf";
  // A project with a page: a save without one is refused.
  Json::Value apply(Json::objectValue);
  apply["params"] = "horizontal_menu";
  session->Route(eControllerApp, eMsgAppApplyTemplate, apply);
  session->Answer({Session::Button(0, project)});
  session->Route(eControllerApp, 11101);
  session->Route(eInterfaceMainWindow, 22100);
  const auto menus = session->Journal("SetMenuItems");
  ASSERT_FALSE(menus.empty());
  ASSERT_EQ(1u, menus.back()["items"].size());
  Use(R"([{"choose":"close"}])");
  Json::Value script = parse(R"({"menu":[{"menu":"recent"}]})");
  script["menu"][0]["tag"] = menus.back()["items"][0]["tag"];
  const size_t mark = session->Mark();
  Sync(script);
  EXPECT_EQ(1u, Count(mark, eControllerApp, 11104));
  EXPECT_EQ("main", session->Journal("ShowWindow").back()["window"].asString());
}

// The preferences and developer windows and the browser menus, with the
// real settings store and log.
class ToolWindowsTest : public MenuTest {
 protected:
  void Choose(const std::string& command) {
    Json::Value script(Json::objectValue);
    script["menubar"][0]["choose"] = command;
    Sync(script);
  }
  // What the stored settings hold, read by the sqlite3 shell.
  std::string StoredLevel() const {
    const RunResult r = runProgram(
        {"/usr/bin/sqlite3", "-batch",
         session->Home() + "/.local/share/Quillfern Software/Common/SharedSettings.qfs",
         "SELECT ESValue FROM TExtraSettings WHERE ESName='LOG_LEVEL';"});
    return r.out + r.err;
  }
  std::string LastValue(const std::string& window, const std::string& control) const {
    std::string value = "(never set)";
    for (const auto& call : session->Journal("SetControlValue"))
      if (call["window"] == window && call["control"] == control) value = call["value"].asString();
    return value;
  }
  std::string LogFile() const {
    return session->Home() + "/.local/share/Quillfern Software/Glintforge/gflog.txt";
  }
  // The battery's texts in the order they reach the log after the mark.
  std::vector<std::string> BatteryLines(size_t mark) const {
    const std::string text = readFile(LogFile()).substr(mark);
    std::vector<std::pair<size_t, std::string>> found;
    for (const char* line : {"GF Log Fatal Error: Test Fatal Error Level Message",
                             "GF Log Error: Test Error Level Message",
                             "GF Log Warn: Test Warning Level Message",
                             "GF Log Info: Test Info Level Message",
                             "GF Log Debug: Test Debug Level Message"}) {
      for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        found.emplace_back(at, line);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> lines;
    for (const auto& entry : found) lines.push_back(entry.second);
    return lines;
  }
};

// The log box has two states: a finer level comes back as info, off stays
// off; the store holds what the window stood for once it lost the focus.
TEST_F(ToolWindowsTest, PreferencesStoreTheLevelTheLogBoxStandsFor) {
  struct Case {
    int stored;
    const char* box;
    const char* storedAfter;
  };
  const Case cases[] = {{eLogLevelDebug, "1", "19204\n"},
                        {eLogLevelOff, "0", "19200\n"},
                        {eLogLevelWarn, "1", "19204\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    session->Route(eControllerPreferences, eMsgPrefsSetLogLevel, JsonHelper::WriteMember("level", c.stored));
    ASSERT_EQ(StoredLevel(), std::to_string(c.stored) + "\n");
    Event("main", "key");
    Choose("preferences");
    EXPECT_EQ(session->Journal("ShowWindow").back()["window"], "preferences");
    Event("preferences", "key");
    EXPECT_EQ(LastValue("preferences", "log"), c.box);
    Event("preferences", "resign");
    EXPECT_EQ(StoredLevel(), c.storedAfter);
  }
  // Unticked by the user: stored as off when the window is left.
  Event("preferences", "key");
  Event("preferences", "action", "log", "0");
  Event("preferences", "resign");
  EXPECT_EQ(StoredLevel(), "19200\n");
}

// The pop-up shows the running level; a choice changes the log at once but
// is not stored. The battery writes its lines in order, each only at a
// level that shows it.
TEST_F(ToolWindowsTest, DeveloperWindowSetsTheRunningLevelAndWritesTestLines) {
  Choose("develop");
  EXPECT_EQ(session->Journal("ShowWindow").back()["window"], "develop");
  EXPECT_EQ(LastValue("develop", "level"), "5");
  const std::string storedBefore = StoredLevel();

  size_t mark = readFile(LogFile()).size();
  Event("develop", "action", "battery");
  EXPECT_EQ(BatteryLines(mark),
            (std::vector<std::string>{"GF Log Fatal Error: Test Fatal Error Level Message",
                                      "GF Log Error: Test Error Level Message",
                                      "GF Log Warn: Test Warning Level Message",
                                      "GF Log Info: Test Info Level Message",
                                      "GF Log Debug: Test Debug Level Message"}));

  // Messages to the logger are not logged themselves: ask it.
  Event("develop", "action", "level", "2");
  EXPECT_EQ(parse(session->Route(eControllerLogger, eMsgLoggerGetLogLevel))["level"], eLogLevelError);
  mark = readFile(LogFile()).size();
  Event("develop", "action", "battery");
  EXPECT_EQ(BatteryLines(mark),
            (std::vector<std::string>{"GF Log Fatal Error: Test Fatal Error Level Message",
                                      "GF Log Error: Test Error Level Message"}));
  EXPECT_EQ(StoredLevel(), storedBefore);
}

// Every file of the resources' snippet folder reaches the debug log.
TEST_F(ToolWindowsTest, FolderListingWritesEachFileOfTheSnippetFolder) {
  const std::string folderPath = Session::Resources() + "/draggable_snippets";
  std::vector<std::string> files;
  for (const auto& entry : boost::filesystem::directory_iterator(folderPath))
    if (boost::filesystem::is_regular_file(entry.path())) files.push_back(entry.path().string());
  ASSERT_FALSE(files.empty());
  Choose("develop");
  const size_t mark = readFile(LogFile()).size();
  Event("develop", "action", "dir_list");
  const std::string text = readFile(LogFile()).substr(mark);
  for (const auto& file : files)
    EXPECT_NE(text.find("GF Log Debug: " + file + "\n"), std::string::npos) << file;
}

// An item of the browser menus: the page builds the preview, then the
// preview receiver hears the item's title.
TEST_F(ToolWindowsTest, BrowserItemPreviewsInTheBrowserItNames) {
  session->Script(parse(R"({"browsers":[
      {"name":"A","icon":"a","version":"1","path":"/apps/a.desktop"},
      {"name":"B","icon":"b","version":"2","path":"/apps/b.desktop"},
      {"name":"B","icon":"b2","version":"3","path":"/apps/b2.desktop"}]})"));
  EXPECT_EQ(session->Route(eInterfacePreview, eMsgPreviewInitBrowsersInfo), "{\"success\":true}\n");
  const Json::Value items = session->Journal("SetMenuItems").back()["items"];
  std::vector<std::string> titles;
  for (const auto& item : items) titles.push_back(item["title"].asString() + "/" + item["tag"].asString());
  EXPECT_EQ(titles, (std::vector<std::string>{"B (2)/2", "B/1", "A/0"}));

  const size_t mark = session->Mark();
  Sync(parse(R"({"menu":[{"menu":"browsers","tag":2}]})"));
  std::vector<std::string> order;
  for (const auto& dispatch : session->Since(mark))
    if (dispatch.Id() == "14000/14100" || dispatch.Id() == "15000/15101")
      order.push_back(dispatch.Id() + " " + dispatch.text);
  EXPECT_EQ(order, (std::vector<std::string>{
                       R"(14000/14100 {"method":14211,"params":"{\"type\":\"Preview\"}\n"})",
                       R"x(15000/15101 {"allready":"","title":"B (2)"})x"}));
}

}  // namespace
}  // namespace gf::test
