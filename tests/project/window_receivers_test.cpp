/*
 * Drives the main window, alert, help and guide receivers through the router, by receiver and
 * message number. A test sends a request, compares the reply text, then reads two records: the
 * calls that reached the toolkit and the messages that went on to other receivers. Work meant for
 * the main thread waits in the toolkit's queue until the test calls Drain, and so do scripted user
 * choices. A test therefore scripts first, drains next and checks last.
 */
#include <chrono>
#include <thread>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Controllers/PreferencesController.h"
#include "Controllers/ProjectController.h"
#include "Controllers/QSGController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/Alerts.h"
#include "Interfaces/Help.h"
#include "Interfaces/MainWindow.h"

namespace gf::test {
namespace {

// Common base of the window tests. It attaches no window itself, so each derived fixture or test
// attaches the receiver it needs before the first Send.
struct WindowTest : ::testing::Test {
  std::string Send(int receiver, int message, const std::string& text) {
    return rig.Route(receiver, message, text);
  }
  // AddScript answers with an empty text when it accepts the script. The ASSERT ends only this
  // helper, so the test body still runs on after a refused script.
  void Script(const std::string& script) { ASSERT_EQ(rig.toolkit.AddScript(Parse(script)), ""); }
  // Gives a null value when the call was never made. Reading a member of null gives null again, so
  // comparing it with an expected text fails as a normal mismatch instead of reading the back of
  // an empty vector.
  Json::Value LastOf(const std::string& call) {
    const auto calls = rig.Calls(call);
    return calls.empty() ? Json::Value() : calls.back();
  }

  CoreRig rig;
};

// ---- main window ------------------------------------------------------------

struct MainWindowTest : WindowTest {
  // The stub below is a member initializer and runs before this body, so the application
  // controller's number is already taken when the window is attached.
  MainWindowTest() { rig.Attach<MainWindow>(eInterfaceMainWindow, rig.toolkit); }
  Spy& app = rig.Stub(eControllerApp);
};

struct RecentProjectsTest : MainWindowTest {
  RecentProjectsTest() {
    // The settings must be initialised before the first Store or Stored, as both go through the
    // preferences receiver.
    rig.Attach<PreferencesController>(eControllerPreferences);
    Send(eControllerPreferences, eMsgPrefsInitSettings, "");
  }
  // Writes a real file as well as the preferences entry, because the menu lists only projects
  // whose file exists. The path is returned so that a test can remove the file again and leave the
  // entry behind.
  std::string Store(const std::string& name) {
    const std::string path = rig.home.Root() + "/projects/" + name + ".gf";
    CoreRig::WriteFile(path, "zip");
    Json::Value project(Json::objectValue);
    project["filename"] = name + ".gf";
    project["path"] = path;
    rig.Route(eControllerPreferences, eMsgPrefsSaveRecentProject, project);
    return path;
  }
  // Reads the list in the order the preferences keep it. Tests compare by index with this list
  // instead of assuming that the newest or the oldest comes first.
  Json::Value Stored() {
    return Parse(Send(eControllerPreferences, eMsgPrefsGetRecentProjects, ""))["recent_projects"];
  }
};

// Three projects are stored and the file of the middle one is removed. "second" has index 1
// whether the list runs forwards or backwards, so entries 0 and 2 must stay in the menu and entry
// 1 must be deleted from the preferences.
TEST_F(RecentProjectsTest, OnlyProjectsWhoseFileIsThereAreListedAndTheOthersAreDropped) {
  Store("first");
  const std::string gone = Store("second");
  Store("third");
  // Taken while all three entries exist, since the id of the dropped one can't be read from the
  // preferences after the refresh.
  const Json::Value before = Stored();
  ASSERT_EQ(before.size(), 3u);
  boost::filesystem::remove(gone);
  // Forgets the messages of the setup, so that entry 0 of the trail is the refresh itself and
  // entry 1 the first thing it asks.
  rig.ClearLog();

  EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowRefreshRecentsMenu, ""), "{}");
  const Json::Value menu = LastOf("SetMenuItems");
  EXPECT_EQ(menu["menu"], "recent");
  ASSERT_EQ(menu["items"].size(), 2u);
  EXPECT_EQ(menu["items"][0]["title"], before[0]["filename"]);
  EXPECT_EQ(menu["items"][0]["tag"], before[0]["id"]);
  EXPECT_EQ(menu["items"][1]["title"], before[2]["filename"]);
  EXPECT_EQ(menu["items"][1]["tag"], before[2]["id"]);
  // The menu is emptied before anything else is asked.
  EXPECT_EQ(rig.Trail().at(1), "20000/20104");
  EXPECT_EQ(rig.Calls("SetMenuItems")[0]["items"].size(), 0u);

  const auto dropped = rig.SentTo(eMsgPrefsDeleteRecentProject);
  ASSERT_EQ(dropped.size(), 1u);
  // Messages are compared as raw text: members in alphabetical order, the id as a number without
  // quotes, and the writer's line end. An id of 2 gives {"exists":false,"id":2} and a newline.
  EXPECT_EQ(dropped[0].text, "{\"exists\":false,\"id\":" + before[1]["id"].asString() + "}\n");
  EXPECT_EQ(Stored().size(), 2u);

  // Choosing an item opens that recent project.
  Script("{\"menu\":[{\"menu\":\"recent\",\"tag\":" + before[2]["id"].asString() + "}]}");
  // The scripted choice takes effect here; the menu tag carries the id that the open request must
  // name.
  rig.toolkit.Drain();
  const auto opened = rig.SentTo(eMsgAppOpenRecentProject);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].text, "{\"id\":" + before[2]["id"].asString() + "}\n");
}

// No answer must not count as "file is gone". The project is left out of the menu, but its entry
// stays in the preferences.
TEST_F(RecentProjectsTest, WithoutAnAnswerFromTheFileSystemNothingIsDropped) {
  Store("kept");
  // The working file system receiver is taken off its number before a stub without any reply takes
  // the same one.
  rig.router.DeAttachReceiver(eInterfaceFileSystem);
  rig.Stub(eInterfaceFileSystem);
  EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowRefreshRecentsMenu, ""), "{}");
  EXPECT_TRUE(rig.SentTo(eMsgPrefsDeleteRecentProject).empty());
  EXPECT_EQ(Stored().size(), 1u);
  EXPECT_EQ(LastOf("SetMenuItems")["items"].size(), 0u);
}

// A title that is missing, not a string or in an unreadable request counts as empty. The fixed
// prefix is still set and the reply is still "{}".
TEST_F(MainWindowTest, TheTitleFollowsTheProductName) {
  const struct {
    const char* request;
    const char* title;
  } cases[] = {
      {R"({"title":"new_button"})", "Glintforge - new_button"},
      {R"({"title":"Mein Menü.gf"})", "Glintforge - Mein Menü.gf"},
      {R"({"title":""})", "Glintforge - "},
      {"{}", "Glintforge - "},
      {R"({"title":5})", "Glintforge - "},
      {"not json", "Glintforge - "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowUpdateWindowTitle, c.request), "{}");
    const Json::Value title = LastOf("SetWindowTitle");
    EXPECT_EQ(title["window"], "main");
    EXPECT_EQ(title["title"], c.title) << c.request;
  }
}

// Each title follows a new, an open or a save: Revert to Saved is enabled
// exactly while the project has a saved file to go back to.
TEST_F(MainWindowTest, RevertToSavedFollowsTheProjectsFile) {
  // Attached in this test alone, because the fixture has no project receiver to ask for the saved
  // path.
  rig.Attach<ProjectController>(eControllerProject);
  const struct {
    int message;
    const char* request;
    bool enabled;
  } steps[] = {
      {0, "", false},  // the project the application starts with
      {eMsgProjectOpenData, R"({"path":"/p/Menu.gf"})", true},
      {eMsgProjectNewData, "", false},
      {eMsgProjectOpenData, R"({"path":"/p/Other.gf"})", true},
  };
  for (const auto& step : steps) {
    // Message 0 marks the step that sends nothing and looks at the state right after start.
    if (step.message != 0) Send(eControllerProject, step.message, step.request);
    // The title request is what makes the window set the item again, so it follows each step. Its
    // text is the same each time, which shows that the state comes from the project and not from
    // the title.
    Send(eInterfaceMainWindow, eMsgMainWindowUpdateWindowTitle, R"({"title":"Menu.gf"})");
    const Json::Value item = LastOf("SetItemEnabled");
    EXPECT_EQ(item["item"], "revert");
    EXPECT_EQ(item["enabled"], step.enabled) << step.message << " " << step.request;
  }
}

// Only a boolean true disables the item. The string "true", a missing value and an empty request
// leave it enabled, and the content of "params" makes no difference.
TEST_F(MainWindowTest, TheSaveItemIsEnabledExactlyWhenValueIsNotTrue) {
  const struct {
    const char* request;
    bool enabled;
  } cases[] = {
      {R"({"params":"saveAction","value":true})", false},
      {R"({"params":"anything","value":true})", false},
      {R"({"params":"saveAction","value":false})", true},
      {R"({"params":"saveAction"})", true},
      {R"({"value":"true"})", true},
      {"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowDisableAction, c.request), "");
    const Json::Value item = LastOf("SetItemEnabled");
    EXPECT_EQ(item["item"], "save");
    EXPECT_EQ(item["enabled"], c.enabled) << c.request;
  }
}

// The window asks the application for its current action and lets the quit go on only for the
// number 11212. The same digits as a string, or an empty reply, cancel it.
TEST_F(MainWindowTest, AHeldBackQuitGoesAheadOnlyWhileSaveAndQuitIsPending) {
  const struct {
    const char* pending;
    bool terminate;
  } cases[] = {
      {R"({"enum":11212})", true},
      {R"({"enum":11200})", false},
      {R"({"enum":11213})", false},
      {R"({"enum":"11212"})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    app.SetReply(eMsgAppGetCurrentAction, c.pending);
    // Earlier rounds leave their answers in the journal, so the count before the request is kept:
    // the third round starts with 2 and must still have 2 until the queue is drained.
    const auto answered = rig.Calls("AnswerPendingQuit").size();
    EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowExitApp, ""), "");
    // The reply goes back first; the answer follows from the main queue.
    EXPECT_EQ(rig.Calls("AnswerPendingQuit").size(), answered) << c.pending;
    rig.toolkit.Drain();
    EXPECT_EQ(LastOf("AnswerPendingQuit")["terminate"], c.terminate) << c.pending;
  }
  // One question for each of the five cases; the answer of an earlier round is not reused.
  EXPECT_EQ(rig.SentTo(eMsgAppGetCurrentAction).size(), 5u);
}

// Closing the window is queued until Drain, while a dropped file is passed on at once. A drop
// without a path is passed on too, with an empty path, and the window is shown for both.
TEST_F(MainWindowTest, DockClosesTheWindowAndADroppedFileOpensLikeOneFromTheDesktop) {
  EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowSendToDockApp, ""), "");
  EXPECT_TRUE(rig.Calls("CloseMainWindow").empty());
  rig.toolkit.Drain();
  EXPECT_EQ(rig.Calls("CloseMainWindow").size(), 1u);

  EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowOpenFromDrag, R"({"path":"/d/Drop Me.gf"})"), "");
  EXPECT_EQ(Send(eInterfaceMainWindow, eMsgMainWindowOpenFromDrag, "{}"), "");
  const auto opened = rig.SentTo(eMsgAppOpenFinderProject);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].text, "{\"path\":\"/d/Drop Me.gf\"}\n");
  EXPECT_EQ(opened[1].text, "{\"path\":\"\"}\n");
  EXPECT_EQ(rig.Calls("ShowWindow").size(), 2u);
  EXPECT_EQ(LastOf("ShowWindow")["window"], "main");
}

TEST_F(MainWindowTest, TheRemainingMessagesAnswerNothingAndDoNothing) {
  // Compared by count, so that calls made while the fixture was set up don't matter.
  const auto before = rig.toolkit.Journal().size();
  // Relies on the message numbers between these two names being consecutive; both ends are
  // included.
  for (int id = eMsgMainWindowEnableMenuItems; id <= eMsgMainWindowDoExportAction; ++id)
    EXPECT_EQ(Send(eInterfaceMainWindow, id, R"({"params":"x","value":true})"), "") << id;
  EXPECT_EQ(rig.toolkit.Journal().size(), before);
  EXPECT_TRUE(rig.Logged().empty());
}

// ---- alerts and help ----------------------------------------------------------

struct AlertsTest : WindowTest {
  // Both receivers are attached because they check the same required members and send their links
  // through the file system receiver.
  AlertsTest() {
    rig.Attach<Alerts>(eInterfaceAlerts, rig.toolkit);
    rig.Attach<Help>(eInterfaceHelp, rig.toolkit);
  }
};

// A caption without an address, or an address without a caption, leaves the single OK button.
TEST_F(AlertsTest, AnAlertSheetHasAHelpButtonOnlyWithCaptionAndAddress) {
  const struct {
    const char* request;
    std::vector<std::string> buttons;
  } cases[] = {
      {R"({"message":"Saved.","okButton":"OK"})", {"OK"}},
      {R"({"message":"M","okButton":"OK","helpButton":"Help"})", {"OK"}},
      {R"({"message":"M","okButton":"OK","helpURL":"https://example.org/h"})", {"OK"}},
      {R"({"message":"M","okButton":"OK","helpButton":"Help","helpURL":"https://example.org/h"})",
       {"OK", "Help"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, c.request), "{}");
    const Json::Value dialog = LastOf("ShowDialog");
    EXPECT_EQ(dialog["kind"], "alert");
    EXPECT_EQ(dialog["sheet"], true);
    ASSERT_EQ(dialog["buttons"].size(), c.buttons.size()) << c.request;
    for (Json::ArrayIndex i = 0; i < c.buttons.size(); ++i)
      EXPECT_EQ(dialog["buttons"][i], c.buttons[i]) << c.request;
  }
  EXPECT_EQ(LastOf("ShowDialog")["message"], "M");
}

TEST_F(AlertsTest, TheHelpButtonOpensOnlyWebAddresses) {
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog,
       R"({"message":"M","okButton":"OK","helpButton":"Help","helpURL":"https://example.org/h"})");
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog,
       R"({"message":"M","okButton":"OK","helpButton":"Help","helpURL":"https://example.org/ok"})");
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog,
       R"({"message":"M","okButton":"OK","helpButton":"Help","helpURL":"file:///etc/passwd"})");
  // The answers go to the three open alerts in order, and the number is the zero-based button:
  // help, OK, help. The first and third ask the file system receiver to open an address, hence 2
  // requests, but only the https one reaches the toolkit.
  Script(R"({"dialogs":[{"button":1},{"button":0},{"button":1}]})");
  rig.toolkit.Drain();
  const auto opened = rig.Calls("OpenUrl");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["url"], "https://example.org/h");
  EXPECT_EQ(rig.SentTo(eMsgFileSystemOpenURL).size(), 2u);
}

TEST_F(AlertsTest, WithoutMessageOrOkButtonNothingIsShown) {
  // Covers either member missing, a button caption that is a number, an empty request and an array
  // in place of an object.
  const char* requests[] = {R"({"message":"only"})", R"({"okButton":"OK"})",
                            R"({"message":"m","okButton":1})", "", "[]"};
  for (const char* request : requests) {
    // Cleared before each of the two sends, so that the log must hold exactly the one line of the
    // receiver under test.
    rig.ClearLog();
    EXPECT_EQ(Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, request), "") << request;
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{
                                "Missing \"message\" or \"okButton\" param on DisplayEditorAlertDialog"});
    rig.ClearLog();
    EXPECT_EQ(Send(eInterfaceHelp, eMsgHelpDisplayHelpDialog, request), "") << request;
    EXPECT_EQ(rig.Logged(),
              std::vector<std::string>{"Missing \"message\" or \"okButton\" param on DisplayHelpDialog"});
  }
  EXPECT_TRUE(rig.Calls("ShowDialog").empty());
  EXPECT_TRUE(rig.Calls("ShowHelpWindow").empty());
  EXPECT_EQ(Send(eInterfaceAlerts, eMsgAlertsDisplayWebAlert, R"({"message":"m"})"), "");
  EXPECT_TRUE(rig.toolkit.Journal().empty());
}

TEST_F(AlertsTest, TheHelpWindowShowsHeadlineMessageAndLink) {
  EXPECT_EQ(Send(eInterfaceHelp, eMsgHelpDisplayHelpDialog,
                 R"({"message":"Export your menu.","okButton":"Got it","bold_message":"Export",)"
                 R"("helpText":"Read more","helpURL":"http://example.org/export"})"),
            "{}");
  // Compares the whole call, so an added, missing or renamed member fails too. It also fixes the
  // mapping: "bold_message" becomes the headline, "helpText" and "helpURL" the link.
  EXPECT_EQ(LastOf("ShowHelpWindow"),
            Parse(R"({"call":"ShowHelpWindow","headline":"Export","message":"Export your menu.",)"
                  R"("link_text":"Read more","link_url":"http://example.org/export","ok":"Got it"})"));
  const char* const click = R"({"events":[{"window":"help","event":"action","control":"link"}]})";
  Script(click);
  rig.toolkit.Drain();
  EXPECT_EQ(LastOf("OpenUrl")["url"], "http://example.org/export");

  // The link of the window shown last; one that is not a web address or
  // does not parse opens nothing.
  for (const char* url : {"file:///etc/passwd", "not a url", ""}) {
    Json::Value request = Parse(R"({"message":"m","okButton":"OK","helpText":"t"})");
    request["helpURL"] = url;
    Send(eInterfaceHelp, eMsgHelpDisplayHelpDialog, Compact(request));
    Script(click);
    rig.toolkit.Drain();
  }
  EXPECT_EQ(rig.Calls("OpenUrl").size(), 1u);
  // One click on the first window and one on each of the three others make 4 requests; the file
  // system receiver refuses the last three.
  EXPECT_EQ(rig.SentTo(eMsgFileSystemOpenURL).size(), 4u);
}

TEST_F(AlertsTest, AnAlertWithHelpIsWiderThanItsNaturalWidth) {
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog,
       R"({"message":"M","okButton":"OK","helpButton":"Help","helpURL":"https://example.org/h"})");
  EXPECT_EQ(LastOf("ShowDialog")["extra_width"], 50);
  Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog, R"({"message":"M","okButton":"OK"})");
  // Without a help button the member is left out altogether, not set to 0.
  EXPECT_FALSE(LastOf("ShowDialog").isMember("extra_width"));
}

// A transfer thread's alert waits until the main thread has put it up.
TEST_F(AlertsTest, AnAlertFromAnotherThreadIsShownByTheMainThread) {
  // Written by the worker and read only after join, so it needs no lock.
  std::string reply;
  std::thread worker([&] {
    reply = Send(eInterfaceAlerts, eMsgAlertsDisplayEditorAlertDialog,
                 R"({"message":"Upload failed","okButton":"OK"})");
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The worker stays inside Send until the main thread has shown the alert, so this loop has to
  // drain the queue and not just wait. Joining before it would block both threads.
  while (rig.toolkit.OpenDialogs() == 0 && std::chrono::steady_clock::now() < limit) {
    rig.toolkit.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  worker.join();
  EXPECT_EQ(reply, "{}");
  // The dialog is still open although the reply has come: the sender waits for the alert to
  // appear, not for a button.
  EXPECT_EQ(rig.toolkit.OpenDialogs(), 1u);
  EXPECT_EQ(LastOf("ShowDialog")["message"], "Upload failed");
}

// ---- quick start guide ----------------------------------------------------------

TEST_F(WindowTest, TheGuideOpensWithItsDefaultApplication) {
  rig.Attach<QSGController>(eControllerQSG);
  EXPECT_EQ(Send(eControllerQSG, eMsgQSGOpen, "ignored"), "");
  // The path has to be asked for before the file can be opened, so the order of the two file
  // system messages is part of the check.
  EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"30000/30100", "13000/13102", "13000/13100"}));
  const auto asked = rig.SentTo(eMsgFileSystemPathTo);
  EXPECT_EQ(asked[0].text, "{\"path_id\":13208}\n");
  const Json::Value opened = LastOf("OpenFile");
  // Parsing and writing the expected text again gives it the writer's form, so spacing can't cause
  // a difference.
  EXPECT_EQ(rig.SentTo(eMsgFileSystemOpenFile)[0].text, Compact(Parse("{\"path\":\"" + opened["path"].asString() + "\"}")));
  // rfind with position 0 tests only the start of the text: the path must lie below the resources
  // folder.
  EXPECT_EQ(opened["path"].asString().rfind(rig.Resources() + "/", 0), 0u);
  EXPECT_TRUE(CoreRig::Exists(opened["path"].asString()));
}

}  // namespace
}  // namespace gf::test
