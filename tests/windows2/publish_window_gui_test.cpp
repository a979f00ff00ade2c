// Publishing a saved project from the staged application to a Korvo test
// server instance: the site sheet, the transfer sheet's states, the cancel
// question, the success window's Copy and Open, failures and their Retry,
// a quit while the upload runs, and no password in any log.
#include <optional>
#include <string>
#include <vector>

#include "JsonHelper.h"
#include "TempFolder.h"
#include "StagedAppRun.h"

namespace {

using namespace gf::test::windows2;
using namespace std::chrono_literals;

const char* const kPublishPassword = "Secret-Pw 42";
const char* const kLayout = "Menu";
// Window titles: the transfer sheet, the success window, dialogs.
const char* const kSheet = "Publish";
const char* const kSuccess = "Publish Finished";
const char* const kDialog = "Glintforge";
const char* const kFailedProgress = "Error while connecting to Korvo";
const char* const kCancelQuestion = "Do you want to cancel the upload?";

Json::Value json(const std::string& text) { return JsonHelper::ReadStringToJson(text); }

class PublishWindowGui : public StagedAppRun {
 protected:
  // The upload's first manifest page waits, so the running sheet stays.
  void StallUpload(int seconds) {
    Json::Value fault(Json::objectValue);
    fault["message_id"] = 200000;
    fault["kind"] = "stall";
    fault["seconds"] = seconds;
    ASSERT_TRUE(korvo_->Fault(fault));
  }
  // Logs in from the settings window, chooses the site and leaves the
  // window, which stores the site in the project.
  void ChooseSite(const std::string& email, const std::string& slug) {
    OpenPublishSettings();
    LogIn(email, kPublishPassword);
    clickOn(Wait("Publish Logged In", "table cell", SiteAddress(slug)));
    // Out of the way of the main window's toolbar and page, as a user
    // would put it.
    const auto found = gf::test::runProgram(
        {"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Publish Logged In$"}, {}, 10s);
    Xdotool({"windowmove", "--sync", found.out.substr(0, found.out.find('\n')), "700", "700"});
    const std::size_t mark = Log().size();
    Xdotool({"windowactivate", "--sync", mainWindow_});
    ASSERT_NE(std::string::npos, WaitForLog("eTypeMessage 18100", mark)) << Log().substr(mark);
  }
  // A new project saved with the site chosen in the settings window.
  void SavedWithSite(const std::string& email, const std::string& slug) {
    ASSERT_TRUE(SaveNewProject(kLayout)) << Log();
    ChooseSite(email, slug);
    // The chosen site alone leaves nothing to save.
    ASSERT_TRUE(ChangeProject());
    Press(kMain, "menu", "File", true);
    Press(kMain, "menu item", "Save", true);
    Wait(kMain, "push button", "Save", false, true);
  }
  void PressPublish() { Press(kMain, "push button", "Publish", true); }
  static bool IsDefault(const std::string& title, const std::string& button) {
    const Held found = findInWindows(kProgram, title, false, "push button", button);
    if (!found) return false;
    AtspiStateSet* states = atspi_accessible_get_state_set(found.get());
    const bool isDefault = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_IS_DEFAULT);
    if (states != nullptr) g_object_unref(states);
    return isDefault;
  }
  // The sheet running: Cancel the default, Retry off.
  static void ExpectRunning() {
    Wait(kSheet, "push button", "Retry", false);
    Wait(kSheet, "push button", "Cancel", true);
    EXPECT_TRUE(IsDefault(kSheet, "Cancel"));
  }
  // The sheet failed: Retry on and the default, the progress line and the
  // failure's line last in the list.
  static void ExpectFailed(const std::string& line) {
    if (Wait(kSheet, "push button", "Retry", true).name.empty()) ADD_FAILURE() << DescribeWindows();
    EXPECT_TRUE(IsDefault(kSheet, "Retry"));
    EXPECT_FALSE(IsDefault(kSheet, "Cancel"));
    Wait(kSheet, "label", kFailedProgress);
    const std::vector<ListRow> rows = Rows(kSheet, "Notifications");
    ASSERT_FALSE(rows.empty());
    if (!line.empty()) {
      EXPECT_EQ(line, rows.back().text);
    }
  }
};

// The whole road at the finest log level: Publish asks for a site, Continue
// opens the settings window on the login form, the login, a double click on the site starts the upload; Cancel asks,
// No goes on; the success window's address is copied and opened in the
// default browser. No log, no output holds the password.
TEST_F(PublishWindowGui, ASavedProjectIsPublishedAndItsAddressCopiedAndOpened) {
  const std::string email = "road@x.org";
  StartKorvo(email, kPublishPassword, {{7, "mysite"}, {8, "other"}});
  // A first run makes the settings store; the second logs everything.
  Start();
  End();
  ASSERT_EQ("", StoreSetting("LOG_LEVEL", 19205));
  ASSERT_EQ("19205\n", Sql("SELECT ESValue FROM TExtraSettings WHERE ESName = 'LOG_LEVEL';"));
  Start();
  ASSERT_TRUE(SaveNewProject(kLayout)) << Log();

  PressPublish();
  CheckWindow(kDialog,
              {{"label", "Choose a Korvo site"},
               {"label", "Log in to your Korvo account and choose the site to publish this project to."},
               {"push button", "Continue"},
               {"push button", "Cancel"}},
              "publish-choose-site");
  Press(kDialog, "push button", "Continue");
  Wait("Publish", "push button", "Log In", false);

  LogIn(email, kPublishPassword);
  StallUpload(6);
  const Node site = Wait("Publish Logged In", "table cell", SiteAddress("mysite"));
  Xdotool(gf::test::pointerTo(site.box.x + site.box.width / 2, site.box.y + site.box.height / 2));
  Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});

  ExpectRunning();
  CheckWindow(kSheet,
              {{"push button", "Cancel"}, {"push button", "Retry", true, false}, {"table", "Notifications"}},
              "publish-running");
  Press(kSheet, "push button", "Cancel");
  CheckWindow(kDialog, {{"label", kCancelQuestion}, {"push button", "No"}, {"push button", "Yes"}},
              "publish-cancel-question");
  EXPECT_TRUE(IsDefault(kDialog, "No"));
  Press(kDialog, "push button", "No");
  EXPECT_TRUE(GoneFrom(kDialog, "label", kCancelQuestion));

  const std::string address = PageAddress("mysite", kLayout);
  CheckWindow(kSuccess, {{"link", address}, {"push button", "Copy"}, {"push button", "Open"}},
              "publish-success");
  // Centred on the main window, frames as the window manager draws them.
  const std::optional<Frame> outer = frameOf(MainWindow());
  const std::optional<Frame> inner = frameOf(VisibleWindow(std::string("^") + kSuccess + "$"));
  EXPECT_TRUE(outer && inner && centredOn(*outer, *inner))
      << inner.value_or(Frame{}) << " on " << outer.value_or(Frame{});
  EXPECT_TRUE(GoneFrom(kSheet, "push button", "Retry")) << "the transfer sheet stayed";
  EXPECT_EQ(std::string::npos, Log().find("eTypeMessage 12107")) << "No cancelled the upload";
  const Json::Value tree = korvo_->Tree(7);
  EXPECT_TRUE(tree.isMember(std::string("site/layouts/") + kLayout + "/" + kLayout + ".html"))
      << tree.toStyledString();

  Press(kSuccess, "push button", "Copy");
  EXPECT_EQ(address, Clipboard(address));
  Press(kSuccess, "push button", "Open");
  EXPECT_TRUE(WaitUntil([&] { return BrowserStarts("gf-browser-a") == address + "\n"; }))
      << BrowserStarts("gf-browser-a");

  // The window filled again from the project.
  Press(kMain, "push button", "Settings", true);
  Wait("Publish Logged In", "push button", "Change Account");
  End();
  for (const char* secret : {kPublishPassword}) {
    EXPECT_EQ(std::string::npos, Log().find(secret)) << secret;
    EXPECT_EQ(std::string::npos, app_->err().find(secret)) << secret;
    EXPECT_EQ(std::string::npos, app_->out().find(secret)) << secret;
  }
  EXPECT_NE(std::string::npos, Log().find("dispatched")) << "the log level let nothing through";
}

// A refusal at the account query leaves the sheet failed with the task's
// line; Retry runs the upload again to success. A later upload cancelled
// while it runs (Yes) closes the sheet and cancels the transfer; Cancel
// after a failure closes it without a question; a quit while an upload
// runs ends the application within a bound.
TEST_F(PublishWindowGui, FailuresRetryCancelAndQuitWhileUploading) {
  const std::string email = "fail@x.org";
  StartKorvo(email, kPublishPassword, {{7, "mysite"}});
  Start();
  SavedWithSite(email, "mysite");

  ASSERT_TRUE(korvo_->Fault(json(R"({"message_id":100000,"kind":"errors","count":1})")));
  PressPublish();
  ExpectFailed("");
  const std::vector<ListRow> failed = Rows(kSheet, "Notifications");
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ("Retrieving account information...", failed.front().text);
  EXPECT_NE("Retrieving account information...", failed.back().text) << "the task's text comes last";
  CheckWindow(kSheet,
              {{"label", kFailedProgress}, {"push button", "Cancel"}, {"push button", "Retry"},
               {"table", "Notifications"}},
              "publish-failed");

  Press(kSheet, "push button", "Retry");
  Wait(kSuccess, "link", PageAddress("mysite", kLayout));
  EXPECT_TRUE(GoneFrom(kSheet, "push button", "Retry"));

  // Running, Yes: the transfer is cancelled and the sheet goes; the success
  // window of the earlier upload stays.
  StallUpload(20);
  std::size_t mark = Log().size();
  PressPublish();
  ExpectRunning();
  Press(kSheet, "push button", "Cancel");
  Press(kDialog, "push button", "Yes");
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 12107", mark)) << Log().substr(mark);
  EXPECT_TRUE(GoneFrom(kSheet, "push button", "Retry"));
  EXPECT_TRUE(GoneFrom(kDialog, "label", kCancelQuestion));
  EXPECT_TRUE(WindowShown(kSuccess));
  ASSERT_TRUE(korvo_->ClearFaults());

  // Failed, Cancel: closed at once.
  ASSERT_TRUE(korvo_->Fault(json(R"({"message_id":100000,"kind":"errors","count":1})")));
  PressPublish();
  ExpectFailed("");
  Press(kSheet, "push button", "Cancel");
  EXPECT_TRUE(GoneFrom(kSheet, "push button", "Retry"));
  EXPECT_FALSE(WindowShown(kDialog)) << "a failed upload asked before closing";

  // A quit while the upload waits on the service.
  StallUpload(40);
  mark = Log().size();
  PressPublish();
  ExpectRunning();
  const auto asked = std::chrono::steady_clock::now();
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 15s);
}

}  // namespace
