/*
 * Checks how the application controller remembers one pending action and carries it through a
 * start, a continuation and a finish. A command message records its action and starts a check, the
 * continue message sends that action's follow-up, and the finish message returns to idle. The
 * controller under test is real, while its partners are recording stubs, so each test compares the
 * order, texts and replies of what was sent. The last two tests cover updating the project from
 * the page and settings, and applying it. Read the log before asking for the action, as that
 * question is logged too.
 */
#include <gtest/gtest.h>

#include "Controllers/AppController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/MainWindow.h"

namespace gf::test {
namespace {

// Four sends in two pairs: the page is asked and its answer goes to the project, then the settings
// window is asked and its answer goes to the project.
const std::vector<std::string> kRefresh = {"14000/14100", "10000/10101", "18000/18100",
                                           "10000/10101"};

// The controller with recording stand-ins for everything it sends to.
struct AppControllerTest : ::testing::Test {
  AppControllerTest() {
    rig.Attach<AppController>(eControllerApp);
    for (int id : {eControllerProject, eInterfaceWebBrowser, eInterfaceSettings, eInterfacePublish,
                   eInterfaceExport, eInterfaceLayoutChooser, eInterfaceSaveActions,
                   eControllerNewProject, eInterfaceOpenProject, eInterfaceMainWindow})
      rig.Stub(id);
  }
  std::string Send(int message, const std::string& text = "") {
    return rig.Route(eControllerApp, message, text);
  }
  // The question goes through the spied controller and adds an entry to the log, so SentAfter and
  // Sends have to be read before it.
  int Action() { return Parse(Send(eMsgAppGetCurrentAction))["enum"].asInt(); }
  // What was sent after the message itself, without the logger.
  std::vector<std::string> SentAfter() {
    auto trail = rig.Trail();
    // The first entry is the test's own message, as the spy records before it forwards. This needs
    // a log that was empty just before that one message; erasing from an empty trail is undefined.
    trail.erase(trail.begin());
    return trail;
  }
  // Has the same entries as SentAfter but with their texts, so an index means the same message in
  // both.
  std::vector<Sent> Sends() {
    std::vector<Sent> sends;
    for (const Sent& sent : rig.Log())
      if (sent.receiver != eControllerLogger) sends.push_back(sent);
    sends.erase(sends.begin());
    return sends;
  }

  CoreRig rig;
};

TEST_F(AppControllerTest, EachCommandRecordsItsActionAndStartsItsCheck) {
  rig.StubAt(eControllerNewProject).SetReply(eMsgNewProject, "r27100");
  rig.StubAt(eInterfaceOpenProject).SetReply(eMsgOpenProjectCheckState, "r28100");
  rig.StubAt(eInterfaceOpenProject).SetReply(eMsgOpenRecentProjectCheckState, "r28101");
  rig.StubAt(eInterfaceSaveActions).SetReply(eMsgSaveActionsRevertShowDialog, "r26108");
  rig.StubAt(eInterfaceSaveActions).SetReply(eMsgSaveActionsPublishExportSaveDialog, "r26106");
  // This answer is not empty, yet the save rows expect "" back, so the dialog's reply must not
  // become the command's reply.
  rig.StubAt(eInterfaceSaveActions).SetReply(eMsgSaveActionsSaveDialog, "{}");
  const struct {
    int message;
    bool refresh;
    int action;
    const char* sent;      // receiver/message
    bool passesRequest;    // the request text goes on, else ""
    const char* reply;     // nullptr: the request text
  } cases[] = {
      {eMsgAppSaveProject, false, eActionSave, "26000/26100", false, ""},
      {eMsgAppSaveAsProject, false, eActionSaveAs, "26000/26101", false, ""},
      {eMsgAppNewProject, true, eActionNew, "27000/27100", false, "r27100"},
      {eMsgAppOpenProject, true, eActionOpen, "28000/28100", false, "r28100"},
      {eMsgAppOpenLayoutProject, true, eActionOpenLayout, "28000/28100", false, "r28100"},
      {eMsgAppRevertProject, true, eActionRevert, "26000/26108", false, "r26108"},
      {eMsgAppPublishToKorvo, false, eActionPublishSave, "26000/26106", false, "r26106"},
      {eMsgAppExport, false, eActionExportSave, "26000/26106", false, "r26106"},
      {eMsgAppOpenRecentProject, true, eActionOpenRecent, "28000/28101", true, nullptr},
      {eMsgAppSaveProjectAndExit, false, eActionSaveAndExit, "27000/27100", false, ""},
      {eMsgAppSaveProjectAndDock, false, eActionSaveAndDock, "27000/27100", false, ""},
      {eMsgAppOpenFinderProject, true, eActionOpenFinder, "28000/28102", true, nullptr},
  };
  const std::string request = R"({"id":3})";
  for (const auto& c : cases) {
    // Returns to idle so that no row inherits the action of the row before. It comes before
    // ClearLog, which keeps it out of the expected trail.
    Send(eMsgAppDoFinishProjectAction);
    rig.ClearLog();
    EXPECT_EQ(Send(c.message, request), c.reply ? c.reply : request) << c.message;
    // For eMsgAppNewProject this gives the four refresh sends and then "27000/27100"; for
    // eMsgAppSaveProject it is "26000/26100" alone.
    std::vector<std::string> expected = c.refresh ? kRefresh : std::vector<std::string>{};
    expected.push_back(c.sent);
    EXPECT_EQ(SentAfter(), expected) << c.message;
    // The check is the last send, so the text at the back is the one it received.
    EXPECT_EQ(Sends().back().text, c.passesRequest ? request : "") << c.message;
    EXPECT_EQ(Action(), c.action) << c.message;
  }
}

TEST_F(AppControllerTest, ContinuingRunsTheOneFollowUpOfThePendingAction) {
  const struct {
    // Two start messages walk an action one stage further. Publishing first continues with 23105
    // and waits as eActionPublishSettings; continued again it sends 23106 and ends idle.
    std::vector<int> start;  // messages that make the action pending
    const char* sent;        // nullptr: nothing
    bool passesRequest;
    int after;
  } cases[] = {
      {{eMsgAppOpenProject}, "28000/28106", true, eActionOpen},
      {{eMsgAppOpenLayoutProject}, "25000/25101", false, eActionIdle},
      {{eMsgAppNewProject}, "27000/27101", true, eActionNew},
      {{eMsgAppSaveProject}, nullptr, false, eActionIdle},
      {{eMsgAppSaveAsProject}, nullptr, false, eActionIdle},
      {{eMsgAppRevertProject}, "26000/26109", true, eActionRevert},
      {{eMsgAppOpenRecentProject}, "28000/28104", true, eActionOpenRecent},
      {{eMsgAppPublishToKorvo}, "23000/23105", false, eActionPublishSettings},
      {{eMsgAppPublishToKorvo, eMsgAppDoContinueProjectAction}, "23000/23106", false, eActionIdle},
      {{eMsgAppExport}, "24000/24102", false, eActionExportFolder},
      {{eMsgAppExport, eMsgAppDoContinueProjectAction}, "24000/24100", true, eActionIdle},
      {{eMsgAppSaveProjectAndExit}, "22000/22102", false, eActionIdle},
      {{eMsgAppSaveProjectAndDock}, "22000/22103", false, eActionIdle},
      {{eMsgAppOpenFinderProject}, "28000/28105", true, eActionOpenFinder},
      {{eMsgAppDoFinishProjectAction}, nullptr, false, eActionIdle},
  };
  const std::string request = R"({"path":"/home/u/export"})";
  for (const auto& c : cases) {
    for (int message : c.start) Send(message);
    // Only the continuation under test may be in the log, not the messages that made the action
    // pending.
    rig.ClearLog();
    EXPECT_EQ(Send(eMsgAppDoContinueProjectAction, request), request);
    const auto sent = SentAfter();
    if (c.sent == nullptr) {
      EXPECT_TRUE(sent.empty()) << c.start.front();
    } else {
      EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.start.front();
      EXPECT_EQ(Sends().back().text, c.passesRequest ? request : "") << c.start.front();
    }
    EXPECT_EQ(Action(), c.after) << c.start.front();
    // Some actions, such as eActionOpen, stay pending after they continue, so each row has to be
    // finished before the next.
    Send(eMsgAppDoFinishProjectAction);
  }
}

TEST_F(AppControllerTest, AFollowUpThatStartsANewActionKeepsIt) {
  // No site chosen yet: the settings check publishes again.
  rig.StubAt(eInterfacePublish).OnMessage(eMsgPublishCheckSettingsDialog, [this](const std::string&) {
    Send(eMsgAppPublishToKorvo);
    return std::string("{}");
  });
  Send(eMsgAppPublishToKorvo);
  Send(eMsgAppDoContinueProjectAction);
  EXPECT_EQ(Action(), eActionPublishSettings);
  // In the table above a second continue leaves publishing idle. Here the follow-up itself starts
  // a new publish, so eActionPublishSave must survive the follow-up's return instead of being
  // overwritten with idle.
  Send(eMsgAppDoContinueProjectAction);
  EXPECT_EQ(Action(), eActionPublishSave);
}

TEST_F(AppControllerTest, QuitAndDockStillReadTheirActionWhileTheirMessageRuns) {
  // The stub is detached before the real window takes its id, because attaching the new spy
  // destroys the old one.
  rig.router.DeAttachReceiver(eInterfaceMainWindow);
  rig.Attach<MainWindow>(eInterfaceMainWindow, rig.toolkit);
  Send(eMsgAppSaveProjectAndExit);
  Send(eMsgAppDoContinueProjectAction);
  // The journal is read only after the toolkit has been drained, so that queued work has had its
  // turn.
  rig.toolkit.Drain();
  ASSERT_FALSE(rig.Calls("AnswerPendingQuit").empty());
  EXPECT_EQ(rig.Calls("AnswerPendingQuit").back()["terminate"], true);
  EXPECT_EQ(Send(eMsgAppGetCurrentAction), "{\"enum\":11200}\n");

  int seen = 0;
  rig.router.DeAttachReceiver(eInterfaceMainWindow);
  rig.Stub(eInterfaceMainWindow).OnMessage(eMsgMainWindowSendToDockApp, [&](const std::string&) {
    // Reads the action while the dock message is still being handled. It must still be
    // eActionSaveAndDock here and idle only after the continue returns, so the controller may not
    // clear it before sending the follow-up.
    seen = Action();
    return std::string();
  });
  Send(eMsgAppSaveProjectAndDock);
  Send(eMsgAppDoContinueProjectAction);
  EXPECT_EQ(seen, eActionSaveAndDock);
  EXPECT_EQ(Action(), eActionIdle);
}

TEST_F(AppControllerTest, NothingPendingMeansNothingToContinueAndCommandsOverwrite) {
  EXPECT_EQ(Action(), eActionIdle);
  // Finishing with nothing pending is allowed and changes nothing.
  Send(eMsgAppDoFinishProjectAction, "ignored");
  rig.ClearLog();
  EXPECT_EQ(Send(eMsgAppDoContinueProjectAction, "x"), "x");
  EXPECT_TRUE(SentAfter().empty());
  EXPECT_EQ(Action(), eActionIdle);
  Send(eMsgAppExport);
  // There is one pending action and no queue: saving replaces the export without a finish in
  // between.
  Send(eMsgAppSaveProject);
  EXPECT_EQ(Action(), eActionSave);
}

TEST_F(AppControllerTest, UpdatePullsThePageAndTheSettingsWindowIntoTheModel) {
  rig.StubAt(eInterfaceWebBrowser).SetReply(eMsgWebBrowserSendMessage, "{\"html\":\"<nav>\"}\n");
  rig.StubAt(eInterfaceSettings).SetReply(eMsgSettingsGetSettings, "{\"slug_id\":\"site\"}\n");
  EXPECT_EQ(Send(eMsgAppUpdateProject, "ignored"), "");
  const auto sends = Sends();
  // Stops the test here if the count is wrong, since the lines below index up to 3.
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[0].text, "{\"method\":14201}\n");
  // The page's reply is handed on unchanged, down to its trailing newline.
  EXPECT_EQ(sends[1].text, "{\"html\":\"<nav>\"}\n");
  EXPECT_EQ(sends[2].text, "");
  EXPECT_EQ(sends[3].text, "{\"slug_id\":\"site\"}\n");
}

TEST_F(AppControllerTest, ApplyInstallsTheTemplatesAndReloadsThePage) {
  rig.StubAt(eControllerProject).SetReply(eMsgProjectGetData, R"({"html":"h","layout_name":"L"})");
  EXPECT_EQ(Send(eMsgAppApplyProject, "{}"), "");
  EXPECT_EQ(SentAfter(), (std::vector<std::string>{"10000/10100", "13000/13102", "13000/13109",
                                                    "13000/13105", "13000/13104", "14000/14102",
                                                    "18000/18102", "22000/22105", "22000/22110"}));
  const auto sends = Sends();
  const std::string templates = rig.Working() + "/editor/users/templates";
  // Compared as parsed JSON, so spacing and member order do not matter. The target ends in a slash
  // and the source does not.
  EXPECT_EQ(Parse(sends[3].text), Parse("{\"source\":\"" + rig.Working() + "/editor/templates\",\"target\":\"" +
                                        templates + "/\"}"));
  EXPECT_EQ(sends[5].text, "null\n");
  // The project's data above has no "user_email", so the member is sent as null rather than left
  // out.
  EXPECT_EQ(sends[6].text, "{\"layout_name\":\"L\",\"user_email\":null}\n");
  EXPECT_EQ(sends[7].text, "");
  EXPECT_EQ(sends[8].text, "{\"params\":\"saveAction\",\"value\":true}\n");
}

}  // namespace
}  // namespace gf::test
