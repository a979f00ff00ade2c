#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Delegates/PublishDelegate.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/Publish.h"
#include "JsonHelper.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

using Transfer = PublishDelegate::Transfer;

const char* const kAddress = "https://ann.korvo.example/layouts/Blue Menu/";
// What the user is given for it: the page, which opens on any web server.
const std::string kPage = std::string(kAddress) + "Blue Menu.html";
const char* const kSheet = PublishDelegate::kTransferWindow;
const char* const kSuccess = PublishDelegate::kSuccessWindow;

// The publish receiver and its window controller on the scripted toolkit;
// the receivers they send to stand in and keep what they get.
struct PublishRigged {
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkCancelTransfer}};
  Inbox files{&router, sent, {eMsgFileSystemOpenURL}};
  Inbox settings{&router, sent, {eMsgSettingsShowWindow}};
  Inbox app{&router, sent, {eMsgAppDoFinishProjectAction, eMsgAppDoContinueProjectAction}};
  // 23100 comes back through the dispatcher: the retry button's message.
  Inbox retry{&router, sent, {eMsgPublishStartUpload}};
  PublishDelegate window{toolkit, &router};
  Publish publish{&window, &router};

  PublishRigged() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    router.AttachReceiver(eInterfaceSettings, &settings);
    router.AttachReceiver(eControllerApp, &app);
    router.AttachReceiver(eInterfacePublish, &retry);
  }
  std::string value(const char* window, const char* control) {
    return toolkit.ControlValue(window, control);
  }
  std::string sheet(const char* control) { return value(kSheet, control); }
  // The transfer sheet's default button as last set; "" for none.
  std::string defaultButton() {
    std::string control;
    for (const auto& call : journalCalls(toolkit, "SetDefaultControl"))
      if (call["window"] == kSheet) control = call["control"].asString();
    return control;
  }
  void click(const char* window, const char* control) {
    play(toolkit, std::string(R"({"events":[{"window":")") + window +
                      R"(","event":"action","control":")" + control + R"("}]})");
  }
  void answer(int button) {
    play(toolkit, R"({"dialogs":[{"button":)" + std::to_string(button) + "}]}");
  }
  // A failure as the network controller reports it.
  void fail(const std::string& text) {
    Json::Value report(Json::objectValue);
    report["notification"] = text;
    report["progress"] = "Error while connecting to Korvo";
    publish.RefreshUploadUI(JsonHelper::WriteJsonToString(report));
    publish.ErrorUploadUI(JsonHelper::WriteJsonToString(report));
  }
  void succeed(const std::string& url = kAddress) {
    publish.SuccessUploadUI(JsonHelper::WriteMember("url", url));
  }
};

struct PublishWindowTest : ::testing::Test, PublishRigged {};

// One publish as the network controller reports it, every report from a
// worker thread: the window's changes in the journal, in order. Either
// member of 23102 may come alone and leaves the other part as it was.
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
      R"({"notification":"line one\nline two"})",  // one row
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
      "publish.notifications=line one line two",
      "publish.notifications=stylesheets/button-style.css",
      std::string("publish_success.url=") + kPage,
      "publish.running=0",
  };
  EXPECT_EQ(controlChanges(toolkit, start), expected);
  EXPECT_EQ(sheet("notifications"),
            "Retrieving account information...\nUploading to Korvo...\nBlue Menu.html\n"
            "line one line two\nstylesheets/button-style.css");
  EXPECT_EQ(window.Notifications().size(), 5u);
  EXPECT_EQ(sheet("progress"), "Communicating with Korvo.");
  EXPECT_FALSE(toolkit.IsWindowVisible(kSheet));
  EXPECT_TRUE(toolkit.IsWindowVisible(kSuccess));
  EXPECT_EQ(value(kSuccess, "url"), kPage);
}

// Every state of the transfer sheet against every thing that can happen
// to it: a fresh window per row.
TEST(PublishWindowStates, TheSheetFollowsItsStates) {
  enum class From { Hidden, Running, Failed };
  struct Case {
    const char* name;
    From from;
    const char* event;  // start, fail, succeed, cancel, retry
    Transfer state;
    bool sheetShown;
    const char* retry;
    const char* defaultButton;
    size_t questions;
    size_t uploads;  // 23100 sent
    bool successShown;
  };
  const Case cases[] = {
      {"hidden, start: running", From::Hidden, "start", Transfer::Running, true, "0", "cancel", 0, 0, false},
      {"hidden, a late failure: stays hidden", From::Hidden, "fail", Transfer::Hidden, false, "", "", 0, 0,
       false},
      {"running, failure: Retry on and default", From::Running, "fail", Transfer::Failed, true, "1", "retry",
       0, 0, false},
      {"running, success: sheet closed", From::Running, "succeed", Transfer::Hidden, false, "0", "cancel", 0, 0,
       true},
      {"running, Cancel: asks", From::Running, "cancel", Transfer::Running, true, "0", "cancel", 1, 0, false},
      {"running, Retry: off", From::Running, "retry", Transfer::Running, true, "0", "cancel", 0, 0, false},
      {"failed, Retry: uploads again", From::Failed, "retry", Transfer::Failed, true, "1", "retry", 0, 1,
       false},
      {"failed, restart: list emptied, Cancel default", From::Failed, "start", Transfer::Running, true, "0",
       "cancel", 0, 0, false},
      {"failed, Cancel: closes at once", From::Failed, "cancel", Transfer::Hidden, false, "1", "retry", 0, 0,
       false},
      {"failed, success: sheet closed", From::Failed, "succeed", Transfer::Hidden, false, "1", "retry", 0, 0,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = std::make_unique<PublishRigged>();
    if (c.from != From::Hidden) rig->publish.startUpload();
    if (c.from == From::Failed) rig->fail("Service unavailable");
    const std::string event = c.event;
    if (event == "start") rig->publish.startUpload();
    if (event == "fail") rig->fail("Service unavailable");
    if (event == "succeed") rig->succeed();
    if (event == "cancel") rig->click(kSheet, "cancel");
    if (event == "retry") rig->click(kSheet, "retry");

    EXPECT_EQ(rig->window.State(), c.state);
    EXPECT_EQ(rig->toolkit.IsWindowVisible(kSheet), c.sheetShown);
    EXPECT_EQ(rig->sheet("retry"), c.retry);
    EXPECT_EQ(rig->defaultButton(), c.defaultButton);
    EXPECT_EQ(rig->toolkit.OpenDialogs(), c.questions);
    EXPECT_EQ(rig->sent.Of(eMsgPublishStartUpload).size(), c.uploads);
    EXPECT_EQ(rig->toolkit.IsWindowVisible(kSuccess), c.successShown);
    EXPECT_TRUE(rig->sent.Of(eMsgNetworkCancelTransfer).empty());
    if (event == "start") {
      EXPECT_TRUE(rig->window.Notifications().empty());
    }
    if (event == "fail" && c.sheetShown) {
      EXPECT_EQ(rig->sheet("notifications"), "Service unavailable");
    }
  }
}

// A failure reported after the sheet was shown stays: failed, its line
// listed. The core shows the sheet before it starts the upload, so a
// failure inside the start keeps its state.
TEST_F(PublishWindowTest, OnlyStartingResetsTheSheet) {
  publish.RefreshUploadUI(R"({"progress":"Upload","notification":"an earlier line"})");
  fail("Service unavailable");
  const size_t start = toolkit.Journal().size();
  publish.startUpload();
  EXPECT_EQ(controlChanges(toolkit, start),
            (std::vector<std::string>{"publish.notifications=", "publish.running=1",
                                      "publish.retry=0", "publish.cancel=1"}));
  EXPECT_TRUE(toolkit.IsWindowVisible(kSheet));
  EXPECT_EQ(sheet("notifications"), "");
  EXPECT_EQ(sheet("progress"), "Error while connecting to Korvo") << "the progress text stays";

  fail("No Korvo account is stored for ann@example.com.");
  for (const char* late : {R"({"progress":"later"})", "{}"}) publish.RefreshUploadUI(late);
  EXPECT_EQ(window.State(), Transfer::Failed);
  EXPECT_EQ(sheet("running"), "0");
  EXPECT_EQ(sheet("retry"), "1");
  EXPECT_EQ(defaultButton(), "retry");
  EXPECT_EQ(sheet("notifications"), "No Korvo account is stored for ann@example.com.");
  EXPECT_TRUE(toolkit.IsWindowVisible(kSheet));
  EXPECT_FALSE(toolkit.IsWindowVisible(kSuccess));
}

// 23107 and 23101 leave the windows alone (23101 still cancels the
// transfer: that is the core's part).
TEST_F(PublishWindowTest, FinishedAndCancelMessagesChangeNoWindow) {
  publish.startUpload();
  publish.RefreshUploadUI(R"({"progress":"Upload","notification":"Uploading to Korvo..."})");
  const size_t start = toolkit.Journal().size();
  EXPECT_EQ(publish.FinishedProgressUI("anything"), "");
  EXPECT_EQ(publish.CancelUpload(""), "");
  EXPECT_EQ(toolkit.Journal().size(), start);
  EXPECT_EQ(window.State(), Transfer::Running);
  EXPECT_EQ(sent.Of(eMsgNetworkCancelTransfer).size(), 1u);
}

// Cancel while running asks, No first and default; only Yes for the
// transfer still running cancels it (12107 once), in the failed state,
// and closes the sheet.
TEST_F(PublishWindowTest, CancellingARunningTransferAsksFirst) {
  struct Case {
    const char* name;
    const char* meanwhile;  // what happens while the question is open
    int button;             // 0 No, 1 Yes, -1 none
    size_t cancels;
    bool sheetShown;
    const char* retry;
    Transfer state;
  };
  const Case cases[] = {
      {"No: the upload goes on", "", 0, 0, true, "0", Transfer::Running},
      {"Yes: cancelled and closed", "", 1, 1, false, "1", Transfer::Hidden},
      {"Yes after the upload failed: closed only", "fail", 1, 0, false, "1", Transfer::Hidden},
      {"No after the upload failed: still failed", "fail", 0, 0, true, "1", Transfer::Failed},
      {"success: the question goes with the sheet", "succeed", -1, 0, false, "0", Transfer::Hidden},
      {"Yes for an earlier transfer: nothing", "restart", 1, 0, true, "0", Transfer::Running},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublishRigged rig;
    rig.publish.startUpload();
    rig.publish.RefreshUploadUI(R"({"notification":"Uploading to Korvo..."})");
    rig.click(kSheet, "cancel");
    rig.click(kSheet, "cancel");  // one question at a time
    const auto dialogs = journalCalls(rig.toolkit, "ShowDialog");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs.back()["message"], "Do you want to cancel the upload?");
    EXPECT_EQ(dialogs.back()["sheet"], true);
    EXPECT_EQ(dialogs.back()["buttons"], JsonHelper::ReadStringToJson(R"(["No","Yes"])"));
    const std::string meanwhile = c.meanwhile;
    if (meanwhile == "fail") rig.fail("Service unavailable");
    if (meanwhile == "succeed") rig.succeed("https://a.example/");
    if (meanwhile == "restart") rig.publish.startUpload();
    if (c.button >= 0) rig.answer(c.button);
    EXPECT_EQ(rig.toolkit.OpenDialogs(), 0u);
    EXPECT_EQ(journalCalls(rig.toolkit, "CloseDialog").size(), meanwhile == "succeed" ? 1u : 0u);
    EXPECT_EQ(rig.sent.Of(eMsgNetworkCancelTransfer).size(), c.cancels);
    EXPECT_EQ(rig.toolkit.IsWindowVisible(kSheet), c.sheetShown);
    EXPECT_EQ(rig.sheet("retry"), c.retry);
    EXPECT_EQ(rig.window.State(), c.state);
    if (meanwhile.empty() && c.button == 0) {
      EXPECT_EQ(rig.defaultButton(), "cancel");
      EXPECT_EQ(rig.sheet("running"), "1");
      EXPECT_EQ(rig.sheet("notifications"), "Uploading to Korvo...");
    }
  }
}

TEST(PublishWindowCentring, TheSuccessWindowIsCentredOnTheMainWindow) {
  struct Case {
    platform::Frame main, own, expected;
  };
  const Case cases[] = {
      {{100, 50, 800, 600}, {0, 0, 400, 200}, {300, 250, 400, 200}},
      {{100, 50, 800, 600}, {7, 9, 800, 600}, {100, 50, 800, 600}},     // same size
      {{100, 50, 800, 600}, {0, 0, 1000, 700}, {0, 0, 1000, 700}},      // larger: offsets -100, -50
      {{10, 20, 300, 200}, {0, 0, 500, 401}, {-90, -81, 500, 401}},     // left of and above the origin
      {{-400, -300, 301, 201}, {0, 0, 100, 100}, {-300, -250, 100, 100}},  // odd: the half pixel down
      {{0, 0, 0, 0}, {0, 0, 420, 160}, {-210, -80, 420, 160}},          // no main window
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PublishDelegate::CentredOn(cases[i].main, cases[i].own), cases[i].expected);
  }
}

// The success window goes where the main window's centre is, stays when
// the next publish starts, and is centred again at its next success.
TEST_F(PublishWindowTest, TheSuccessWindowIsPlacedAndStays) {
  toolkit.SetWindowFrame("main", {10, 20, 300, 200});
  toolkit.SetWindowFrame(kSuccess, {0, 0, 500, 400});
  publish.startUpload();
  succeed();
  EXPECT_EQ(toolkit.WindowFrame(kSuccess), (platform::Frame{-90, -80, 500, 400}));
  const auto frames = journalCalls(toolkit, "SetWindowFrame");
  const auto shows = journalCalls(toolkit, "ShowWindow");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(shows.back()["window"], kSuccess);

  publish.startUpload();
  EXPECT_TRUE(toolkit.IsWindowVisible(kSuccess));
  EXPECT_TRUE(toolkit.IsWindowVisible(kSheet));
  toolkit.SetWindowFrame("main", {600, 400, 700, 500});
  succeed("https://b.example/");
  EXPECT_EQ(toolkit.WindowFrame(kSuccess), (platform::Frame{700, 450, 500, 400}));
  EXPECT_EQ(value(kSuccess, "url"), "https://b.example/");
}

// Copy fills the clipboard; Open and the link open the address; without
// "url" the link is empty.
TEST_F(PublishWindowTest, TheSuccessWindowCopiesAndOpensTheAddress) {
  publish.startUpload();
  succeed();
  click(kSuccess, "copy");
  EXPECT_EQ(toolkit.ClipboardText(), kPage);
  click(kSuccess, "open");
  click(kSuccess, "url");
  EXPECT_EQ(sent.Of(eMsgFileSystemOpenURL),
            (std::vector<std::string>(2, JsonHelper::WriteMember("url", kPage))));

  publish.startUpload();
  publish.SuccessUploadUI("{}");
  EXPECT_EQ(value(kSuccess, "url"), "");
  EXPECT_TRUE(toolkit.IsWindowVisible(kSuccess));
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
// do not wait; an answer that comes after the controller went does nothing.
TEST_F(PublishWindowTest, NothingWaitsOrRunsOnceTheQueueOrTheWindowIsGone) {
  {
    PublishDelegate goneWindow{toolkit, &router};
    Publish gone{&goneWindow, &router};
    gone.showKorvoSettingsDialog();
    gone.startUpload();
    goneWindow.buttonCancelAction();
  }
  answer(0);
  answer(1);
  EXPECT_TRUE(sent.Lines().empty());

  toolkit.ShutdownMainQueue();
  const size_t before = toolkit.Journal().size();
  ASSERT_TRUE(fromWorker(toolkit, [&] {
    publish.RefreshUploadUI(R"({"notification":"late"})");
    publish.ErrorUploadUI("");
    publish.SuccessUploadUI(R"({"url":"https://a.example/"})");
    publish.startUpload();
  }));
  EXPECT_EQ(toolkit.Journal().size(), before);
}

}  // namespace
}  // namespace gf::test
