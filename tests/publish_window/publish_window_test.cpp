#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/Publish.h"
#include "JsonHelper.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

const char* const kAddress = "https://ann.korvo.example/layouts/Blue Menu/";

// The publish receiver on the scripted toolkit; the receivers it sends to
// stand in and keep what they get.
struct PublishWindowTest : ::testing::Test {
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkCancelTransfer}};
  Inbox files{&router, sent, {eMsgFileSystemOpenURL}};
  Inbox settings{&router, sent, {eMsgSettingsShowWindow}};
  Inbox app{&router, sent, {eMsgAppDoFinishProjectAction, eMsgAppDoContinueProjectAction}};
  // 23100 comes back through the dispatcher: the retry button's message.
  Inbox retry{&router, sent, {eMsgPublishStartUpload}};
  Publish publish{toolkit, &router};

  PublishWindowTest() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eInterfaceSettings, &settings);
    router.AttachReceiver(eControllerApp, &app);
    router.AttachReceiver(eInterfacePublish, &retry);
  }
  std::string value(const char* window, const char* control) {
    return toolkit.ControlValue(window, control);
  }
  std::string transfer(const char* control) { return value(Publish::kTransferWindow, control); }
  void click(const char* window, const char* control) {
    play(toolkit, std::string(R"({"events":[{"window":")") + window +
                      R"(","event":"action","control":")" + control + R"("}]})");
  }
  void answer(int button) {
    play(toolkit, R"({"dialogs":[{"button":)" + std::to_string(button) + "}]}");
  }
  void fail(const std::string& text) {
    Json::Value report(Json::objectValue);
    report["notification"] = text;
    report["progress"] = "Error while connecting to Korvo";
    publish.RefreshUploadUI(JsonHelper::WriteJsonToString(report));
    publish.ErrorUploadUI(JsonHelper::WriteJsonToString(report));
  }
};

// One publish as the network controller reports it, every report from a
// worker thread: the window's changes in the journal, in order.
TEST_F(PublishWindowTest, ReportsFromWorkersReachTheWindowInOrder) {
  publish.startUpload();
  const size_t start = toolkit.Journal().size();
  const char* const reports[] = {
      R"({"progress":"Upload","notification":"Retrieving account information..."})",
      R"({"progress":"Communicating with Korvo.","notification":"Uploading to Korvo..."})",
      R"({"notification":"Blue Menu.html"})",
      R"({"notification":""})",  // says nothing
      R"({"progress":7})",       // not a text: nothing
      R"(not json)",
      R"({"notification":"stylesheets/button-style.css"})",
  };
  ASSERT_TRUE(fromWorker(toolkit, [&] {
    for (const char* report : reports) EXPECT_EQ(publish.RefreshUploadUI(report), "");
    EXPECT_EQ(publish.SuccessUploadUI(std::string(R"({"message":"Message READY/READY_WITH_WARNING","url":")") +
                                      kAddress + "\"}"),
              "");
  }));
  const std::vector<std::string> expected = {
      "publish.progress=Upload",
      "publish.notifications=Retrieving account information...",
      "publish.progress=Communicating with Korvo.",
      "publish.notifications=Uploading to Korvo...",
      "publish.notifications=Blue Menu.html",
      "publish.notifications=stylesheets/button-style.css",
      "publish.running=0",
      std::string("publish_success.url=") + kAddress,
  };
  EXPECT_EQ(controlChanges(toolkit, start), expected);
  EXPECT_EQ(transfer("notifications"),
            "Retrieving account information...\nUploading to Korvo...\nBlue Menu.html\n"
            "stylesheets/button-style.css");
  EXPECT_FALSE(toolkit.IsWindowVisible(Publish::kTransferWindow));
  EXPECT_TRUE(toolkit.IsWindowVisible(Publish::kSuccessWindow));
  EXPECT_EQ(value(Publish::kSuccessWindow, "url"), kAddress);
}

// Each start empties the list, turns the indicator, turns Retry off and
// Cancel on; the progress text set before stays.
TEST_F(PublishWindowTest, StartingResetsTheWindowButKeepsTheProgressText) {
  publish.RefreshUploadUI(R"({"progress":"Upload","notification":"an earlier line"})");
  fail("Service unavailable");
  const size_t start = toolkit.Journal().size();
  publish.startUpload();
  EXPECT_EQ(controlChanges(toolkit, start),
            (std::vector<std::string>{"publish.notifications=", "publish.running=1",
                                      "publish.retry=0", "publish.cancel=1"}));
  EXPECT_TRUE(toolkit.IsWindowVisible(Publish::kTransferWindow));
  EXPECT_EQ(transfer("notifications"), "");
  EXPECT_EQ(transfer("progress"), "Error while connecting to Korvo");

  // A failure reported while the upload starts (after startUpload) stays.
  fail("No Korvo account is stored for ann@example.com.");
  EXPECT_EQ(transfer("running"), "0");
  EXPECT_EQ(transfer("retry"), "1");
  EXPECT_EQ(transfer("notifications"), "No Korvo account is stored for ann@example.com.");
  EXPECT_TRUE(toolkit.IsWindowVisible(Publish::kTransferWindow));
  EXPECT_FALSE(toolkit.IsWindowVisible(Publish::kSuccessWindow));
  EXPECT_EQ(publish.FinishedProgressUI("anything"), "");
}

// Retry works only in the failed state; Cancel then closes at once.
TEST_F(PublishWindowTest, RetryAndCancelAfterAFailure) {
  publish.startUpload();
  click(Publish::kTransferWindow, "retry");
  EXPECT_TRUE(sent.Of(eMsgPublishStartUpload).empty()) << "Retry is off while running";

  fail("Message KILLED/SKIPPED");
  click(Publish::kTransferWindow, "retry");
  EXPECT_EQ(sent.Of(eMsgPublishStartUpload).size(), 1u);

  click(Publish::kTransferWindow, "cancel");
  EXPECT_FALSE(toolkit.IsWindowVisible(Publish::kTransferWindow));
  EXPECT_EQ(toolkit.OpenDialogs(), 0u) << "no question after a failure";
  EXPECT_TRUE(sent.Of(eMsgNetworkCancelTransfer).empty());
  click(Publish::kTransferWindow, "retry");
  EXPECT_EQ(sent.Of(eMsgPublishStartUpload).size(), 1u) << "a closed window retries nothing";
}

// Cancel while running asks; only Yes for the transfer still running
// cancels it (12107 once) and closes the window.
TEST_F(PublishWindowTest, CancellingARunningTransferAsksFirst) {
  struct Case {
    const char* name;
    const char* meanwhile;  // what happens while the question is open
    int button;             // 0 No, 1 Yes
    size_t cancels;
    bool windowShown;
    const char* retry;
  };
  const Case cases[] = {
      {"No: the upload goes on", "", 0, 0, true, "0"},
      {"Yes: cancelled and closed", "", 1, 1, false, "1"},
      {"Yes after the upload failed: closed only", "fail", 1, 0, false, "1"},
      {"Yes after success: nothing more", "succeed", 1, 0, false, "0"},
      {"Yes for an earlier transfer: nothing", "restart", 1, 0, true, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.lines.clear();
    publish.startUpload();
    click(Publish::kTransferWindow, "cancel");
    const auto dialogs = journalCalls(toolkit, "ShowDialog");
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back()["message"], "Do you want to cancel the upload?");
    EXPECT_EQ(dialogs.back()["buttons"], JsonHelper::ReadStringToJson(R"(["No","Yes"])"));
    EXPECT_EQ(toolkit.OpenDialogs(), 1u);
    const std::string meanwhile = c.meanwhile;
    if (meanwhile == "fail") fail("Service unavailable");
    if (meanwhile == "succeed") publish.SuccessUploadUI(R"({"url":"https://a.example/"})");
    if (meanwhile == "restart") publish.startUpload();
    answer(c.button);
    EXPECT_EQ(sent.Of(eMsgNetworkCancelTransfer).size(), c.cancels);
    EXPECT_EQ(toolkit.IsWindowVisible(Publish::kTransferWindow), c.windowShown);
    EXPECT_EQ(transfer("retry"), c.retry);
    publish.startUpload();  // the next case starts from a running transfer
    fail("reset");
    click(Publish::kTransferWindow, "cancel");
  }
}

TEST_F(PublishWindowTest, TheSuccessWindowCopiesAndOpensTheAddress) {
  publish.startUpload();
  publish.SuccessUploadUI(std::string(R"({"url":")") + kAddress + "\"}");
  click(Publish::kSuccessWindow, "copy");
  EXPECT_EQ(toolkit.ClipboardText(), kAddress);
  click(Publish::kSuccessWindow, "open");
  EXPECT_EQ(sent.Of(eMsgFileSystemOpenURL),
            std::vector<std::string>{JsonHelper::WriteMember("url", kAddress)});

  // Without "url" the window shows an empty address.
  publish.startUpload();
  publish.SuccessUploadUI("{}");
  EXPECT_EQ(value(Publish::kSuccessWindow, "url"), "");
  EXPECT_TRUE(toolkit.IsWindowVisible(Publish::kSuccessWindow));
}

TEST_F(PublishWindowTest, TheSettingsSheetOpensTheSettingsOrDropsThePublish) {
  struct Case {
    int button;
    int message;
    const char* text;
  };
  const Case cases[] = {
      {0, eMsgSettingsShowWindow, R"({"view":18201})"},
      {1, eMsgAppDoFinishProjectAction, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    sent.lines.clear();
    publish.showKorvoSettingsDialog();
    const auto dialog = journalCalls(toolkit, "ShowDialog").back();
    EXPECT_EQ(dialog["kind"], "alert");
    EXPECT_EQ(dialog["sheet"], true);
    EXPECT_EQ(dialog["message"], "Choose a Korvo site");
    EXPECT_EQ(dialog["informative"],
              "Log in to your Korvo account and choose the site to publish this project to.");
    EXPECT_EQ(dialog["buttons"], JsonHelper::ReadStringToJson(R"(["Continue","Cancel"])"));
    EXPECT_TRUE(sent.Lines().empty()) << "answered only after the dispatch returned";
    answer(c.button);
    ASSERT_EQ(sent.Lines().size(), 1u);
    EXPECT_EQ(JsonHelper::ReadStringToJson(sent.Of(c.message).at(0)), JsonHelper::ReadStringToJson(c.text));
    EXPECT_TRUE(sent.Of(eMsgAppDoContinueProjectAction).empty());
  }
}

// Reports that come after the main queue was shut down change nothing and
// do not wait; an answer that comes after the receiver went does nothing.
TEST_F(PublishWindowTest, NothingWaitsOrRunsOnceTheQueueOrTheReceiverIsGone) {
  {
    Publish gone{toolkit, &router};
    gone.showKorvoSettingsDialog();
  }
  answer(0);
  EXPECT_TRUE(sent.Lines().empty());

  toolkit.ShutdownMainQueue();
  const size_t before = toolkit.Journal().size();
  ASSERT_TRUE(fromWorker(toolkit, [&] {
    publish.RefreshUploadUI(R"({"notification":"late"})");
    publish.ErrorUploadUI("");
    publish.SuccessUploadUI(R"({"url":"https://a.example/"})");
  }));
  EXPECT_EQ(toolkit.Journal().size(), before);
}

}  // namespace
}  // namespace gf::test
