/*
 * Checks the two steps of starting a new project: asking about unsaved changes, then applying the
 * new project. The first tests put stubs around the controller to fix which messages it sends,
 * with which texts and in what order. The last one attaches the real project controller and main
 * window and checks the resulting state. The application controller is a stub throughout, so what
 * is sent to it is recorded but has no further effect.
 */
#include <gtest/gtest.h>

#include "Controllers/NewProjectController.h"
#include "Controllers/ProjectController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/MainWindow.h"

namespace gf::test {
namespace {

struct NewProjectTest : ::testing::Test {
  CoreRig rig;
  // Must stay declared after rig: members are initialised in that order, and this one attaches to
  // it.
  Spy& app = rig.Stub(eControllerApp);
};

TEST_F(NewProjectTest, UnsavedChangesAskTheUserElseThePendingActionGoesOn) {
  rig.Attach<NewProjectController>(eControllerNewProject);
  Spy& project = rig.Stub(eControllerProject);
  rig.Stub(eInterfaceSaveActions);
  // Only a JSON true in "changes" leads to the question. The string "true", an empty reply and
  // text that is not JSON all go on to 11109.
  const struct {
    const char* changes;  // 10103's answer
    const char* next;     // the one message 27100 sends after asking
  } cases[] = {
      {R"({"changes":true})", "26000/26103"},
      {R"({"changes":true,"response":true})", "26000/26103"},
      {R"({"changes":false})", "11000/11109"},
      {"", "11000/11109"},
      {"{}", "11000/11109"},
      {R"({"changes":"true"})", "11000/11109"},
      {"not json", "11000/11109"},
  };
  for (const auto& c : cases) {
    project.SetReply(eMsgProjectIsThereChanges, c.changes);
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eControllerNewProject, eMsgNewProject, "anything"), "") << c.changes;
    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"27000/27100", "10000/10103", c.next}))
        << c.changes;
    EXPECT_EQ(rig.Log().back().text, "");
  }
}

// A derived class's own check runs for 27100.
TEST_F(NewProjectTest, TheCheckIsBoundToItsVirtualOperation) {
  struct Checked final : NewProjectController {
    using NewProjectController::NewProjectController;
    std::string NewProject(const std::string&) override { return "overridden"; }
  };
  rig.Attach<Checked>(eControllerNewProject);
  EXPECT_EQ(rig.Route(eControllerNewProject, eMsgNewProject), "overridden");
}

TEST_F(NewProjectTest, ApplySendsItsSixStepsInOrderWhateverTheRequest) {
  rig.Attach<NewProjectController>(eControllerNewProject);
  rig.Stub(eControllerProject).SetReply(eMsgProjectNewData, "{\"layout_name\":\"new_button\"}\n");
  rig.Stub(eInterfaceMainWindow);
  for (const char* request : {"", "{}", "not json", R"({"path":"/x.gf"})"}) {
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eControllerNewProject, eMsgNewProjectApply, request), "") << request;
    EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"27000/27101", "11000/11123", "10000/10106",
                                                      "11000/11111", "22000/22101", "11000/11108",
                                                      "22000/22110"}))
        << request;
    // Entry 0 is the test's own message, so the six steps are entries 1 to 6.
    const auto log = rig.Log();
    EXPECT_EQ(log[1].text, "");
    EXPECT_EQ(log[2].text, "");
    // The reply to 10106 is passed on as it came, and its layout name plus ".gf" makes the title
    // in the next step.
    EXPECT_EQ(log[3].text, "{\"layout_name\":\"new_button\"}\n");
    EXPECT_EQ(log[4].text, "{\"title\":\"new_button.gf\"}\n");
    EXPECT_EQ(log[5].text, "");
    EXPECT_EQ(log[6].text, "{\"params\":\"saveAction\",\"value\":true}\n");
  }
}

TEST_F(NewProjectTest, AfterApplyTheProjectIsNewTheTitleSetAndSaveDisabled) {
  rig.Attach<NewProjectController>(eControllerNewProject);
  rig.Attach<ProjectController>(eControllerProject);
  rig.Attach<MainWindow>(eInterfaceMainWindow, rig.toolkit);
  // Starts from the opposite state, with a file opened, a site set and the action's value false,
  // so the checks below cannot pass on initial values.
  rig.Route(eControllerProject, eMsgProjectOpenData, R"({"path":"/p/Old Menu.gf"})");
  rig.Route(eControllerProject, eMsgProjectSetData, R"({"slug_id":"site"})");
  rig.Route(eInterfaceMainWindow, eMsgMainWindowDisableAction, R"({"value":false})");

  EXPECT_EQ(rig.Route(eControllerNewProject, eMsgNewProjectApply), "");
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectGetData),
            "{\"html\":\"\",\"layout_name\":\"new_button\",\"slug_id\":\"\",\"user_email\":\"\","
            "\"wireframe\":\"wireframe1.vnw\"}\n");
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsAlreadySaved), "{\"path\":\"\",\"saved\":false}\n");
  // The last call counts, as the journal may also hold calls from the set-up.
  EXPECT_EQ(rig.Calls("SetWindowTitle").back()["title"], "Glintforge - new_button.gf");
  EXPECT_EQ(rig.Calls("SetItemEnabled").back()["enabled"], false);
  // 11111 gets the new project's data.
  EXPECT_EQ(rig.SentTo(eMsgAppApplyProject)[0].text,
            rig.Route(eControllerProject, eMsgProjectGetData));
}

}  // namespace
}  // namespace gf::test
