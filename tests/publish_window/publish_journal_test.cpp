// The publish window and the login panel of the application's own core,
// through gf-dispatch: what its journal shows. The staged tree has no
// api-base, so nothing reaches a network and every upload or login ends
// with its failure report.
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DriverHome.h"
#include "DriverProcess.h"
#include "JsonHelper.h"
#include "StagedTree.h"
#include "TestTime.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

const char* const kPassword = "Pw-journal 77";
const char* const kLayout = "Menu";

std::string change(const std::string& window, const std::string& control) {
  return window + "." + control;
}

struct PublishJournalTest : ::testing::Test {
  DriverHome home;
  StagedTree tree{"https://127.0.0.1:1/api/korvo/"};
  std::unique_ptr<DriverProcess> driver;

  PublishJournalTest() {
    tree.RemoveApiBase();
    driver = std::make_unique<DriverProcess>(
        tree.Program(), std::vector<std::string>{"--journal", home.JournalPath()}, home.Env());
  }
  ~PublishJournalTest() override {
    if (!finished) driver->Finish();
  }
  // End of input: the application's orderly termination; its exit code.
  int Finish() {
    finished = true;
    return driver->Finish();
  }
  bool finished = false;
  std::string Send(int receiver, int message, const std::string& text = "") {
    return JsonHelper::ReadStringToJson(driver->Request(DriverLine(receiver, message, text)))["reply"]
        .asString();
  }
  void Script(const std::string& script) {
    ASSERT_EQ(driver->Request(R"({"script":)" + script + "}"), R"({"ok":true})") << script;
  }
  void Events(const std::string& events) { Script(R"({"events":)" + events + "}"); }
  // "window.control=value" of every SetControlValue of these windows.
  std::vector<std::string> Changes(const std::vector<std::string>& windows) const {
    std::vector<std::string> changes;
    for (const Json::Value& set : home.Journal("SetControlValue"))
      for (const auto& window : windows)
        if (set["window"] == window)
          changes.push_back(change(window, set["control"].asString()) + "=" + set["value"].asString());
    return changes;
  }
  template <typename Condition>
  static bool WaitUntil(Condition holds) { return gf::test::waitUntil(holds, std::chrono::seconds(20)); }
  // Waits (bounded) for count entries of the call, of the window when given.
  bool WaitFor(const std::string& call, size_t count, const std::string& window = "") const {
    return WaitUntil([&] {
      size_t found = 0;
      for (const Json::Value& entry : home.Journal(call))
        if (window.empty() || entry["window"] == window) ++found;
      return found >= count;
    });
  }
  // The window's reports reach it without the worker waiting: wait for the
  // count of changes a run gives before comparing them.
  bool WaitForChanges(const std::vector<std::string>& windows, size_t count) const {
    return WaitUntil([&] { return Changes(windows).size() >= count; });
  }
  // A saved project whose preview the export can stage.
  void PrepareProject() {
    const std::string work = home.Working();
    fs::create_directories(work + "/preview/" + kLayout + "/stylesheets");
    WriteFileBytes(work + "/preview/" + kLayout + ".html", "<html><body>menu</body></html>\n");
    WriteFileBytes(work + "/preview/" + kLayout + "/stylesheets/button-style.css", "a{color:red}\n");
    Send(10000, 10101,
         std::string(R"({"layout_name":")") + kLayout + R"(","user_email":"j@x.org","slug_id":"mysite"})");
  }
};

// 23100 shows the window running; the failure inside 12103 stays on show
// (failed state, the reason last); Retry runs it again; Cancel then closes.
TEST_F(PublishJournalTest, AFailedPublishStaysFailedAndRetryRunsItAgain) {
  PrepareProject();
  EXPECT_EQ(Send(23000, 23100), "");
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> changes = Changes({"publish"});
    return !changes.empty() && changes.back() == "publish.retry=1";
  })) << "the failure's reports";
  const std::vector<std::string> first = Changes({"publish"});
  ASSERT_GE(first.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 4),
            (std::vector<std::string>{"publish.notifications=", "publish.running=1", "publish.retry=0",
                                      "publish.cancel=1"}));
  const std::vector<std::string> failed(first.end() - 4, first.end());
  EXPECT_EQ(failed[0], "publish.progress=Error while connecting to Korvo");
  EXPECT_EQ(failed[1].rfind("publish.notifications=", 0), 0u) << failed[1];
  EXPECT_NE(failed[1].find("api-base"), std::string::npos) << "the reason names the file";
  EXPECT_EQ(failed[2], "publish.running=0");
  EXPECT_EQ(failed[3], "publish.retry=1");
  ASSERT_EQ(home.Journal("ShowWindow").back()["window"], "publish");
  // The sheet was shown before the upload started, so nothing reset it
  // after the failure: Retry is the default button.
  std::istringstream lines(DriverHome::Read(home.JournalPath()));
  long shown = -1;
  long failedAt = -1;
  long index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    const Json::Value call = JsonHelper::ReadStringToJson(line);
    if (call["call"] == "ShowWindow" && call["window"] == "publish" && shown < 0) shown = index;
    if (call["call"] == "SetControlValue" && call["control"] == "retry" && call["value"] == "1")
      failedAt = index;
  }
  EXPECT_GE(shown, 0);
  EXPECT_LT(shown, failedAt);
  EXPECT_EQ(home.Journal("SetDefaultControl").back()["control"], "retry");

  Events(R"([{"window":"publish","event":"action","control":"retry"}])");
  ASSERT_TRUE(WaitFor("ShowWindow", 2, "publish"));
  ASSERT_TRUE(WaitForChanges({"publish"}, 2 * first.size())) << "the retry's reports";
  const std::vector<std::string> both = Changes({"publish"});
  ASSERT_EQ(both.size(), 2 * first.size()) << "the same once more";
  EXPECT_EQ(std::vector<std::string>(both.begin() + first.size(), both.end()), first);

  Events(R"([{"window":"publish","event":"action","control":"cancel"}])");
  ASSERT_TRUE(WaitFor("HideWindow", 1, "publish"));
  EXPECT_TRUE(home.Journal("ShowDialog").empty()) << "no question once failed";
  EXPECT_EQ(Finish(), 0) << driver->Errors();
  EXPECT_FALSE(hasSanitizerReport(driver->Errors())) << driver->Errors();
}

// 23103 closes the transfer window and shows the address; Copy and Open.
TEST_F(PublishJournalTest, SuccessShowsTheAddressToCopyAndOpen) {
  const std::string address = "https://sites.example/mysite/layouts/Menu/";
  // The user is given the page, which opens on any web server.
  const std::string page = address + "Menu.html";
  EXPECT_EQ(Send(23000, 23103, R"({"url":")" + address + "\"}"), "");
  EXPECT_EQ(Changes({"publish", "publish_success"}),
            (std::vector<std::string>{"publish_success.url=" + page, "publish.running=0"}));
  EXPECT_EQ(home.Journal("HideWindow").back()["window"], "publish");
  EXPECT_EQ(home.Journal("ShowWindow").back()["window"], "publish_success");
  Events(R"([{"window":"publish_success","event":"action","control":"copy"},)"
         R"({"window":"publish_success","event":"action","control":"open"}])");
  ASSERT_TRUE(WaitFor("OpenUrl", 1));
  EXPECT_EQ(home.Journal("SetClipboardText").back()["text"], page);
  EXPECT_EQ(home.Journal("OpenUrl").back()["url"], page);
}

// Publishing without a site asks for one; Continue opens the settings on
// their Publish view.
TEST_F(PublishJournalTest, WithoutASiteTheSheetLeadsToTheSettings) {
  Send(10000, 10101, R"({"slug_id":""})");
  Script(R"({"dialogs":[{"button":0}]})");
  EXPECT_EQ(Send(23000, 23105), "{}");
  ASSERT_TRUE(WaitFor("ShowWindow", 1, "settings"));
  const Json::Value sheet = home.Journal("ShowDialog").at(0);
  EXPECT_EQ(sheet["message"], "Choose a Korvo site");
  EXPECT_EQ(sheet["buttons"], JsonHelper::ReadStringToJson(R"(["Continue","Cancel"])"));
  const auto settings = Changes({"settings"});
  EXPECT_EQ(settings.back(), "settings.toolbar=publish");
  EXPECT_NE(std::find(settings.begin(), settings.end(), "settings.view=login"), settings.end());
}

// Log In in the settings window reaches the core (which, without an
// api-base, answers with the login alert); the remember box is stored; the
// password is never in the journal.
TEST_F(PublishJournalTest, TheSettingsWindowLogsInAndKeepsThePasswordOutOfTheJournal) {
  Send(18000, 18104, R"({"view":18201})");
  Events(std::string(R"([{"window":"settings","event":"change","control":"user_email","value":"j@x.org"},)") +
         R"({"window":"settings","event":"change","control":"user_pass","value":")" + kPassword + R"("},)" +
         R"({"window":"settings","event":"action","control":"log_in"},)" +
         R"({"window":"settings","event":"action","control":"remember_korvo","value":"0"}])");
  ASSERT_TRUE(WaitFor("ShowDialog", 1)) << "the login did not reach the core";
  EXPECT_EQ(home.Journal("ShowDialog").at(0)["message"].asString().rfind("Please check that", 0), 0u);
  EXPECT_EQ(JsonHelper::ReadStringToJson(Send(20000, 20112))["remember_korvo"], false);
  Events(R"([{"window":"settings","event":"action","control":"remember_korvo","value":"1"}])");
  EXPECT_EQ(JsonHelper::ReadStringToJson(Send(20000, 20112))["remember_korvo"], true);
  EXPECT_EQ(Finish(), 0) << driver->Errors();
  const std::string journal = DriverHome::Read(home.JournalPath());
  EXPECT_EQ(journal.find(kPassword), std::string::npos);
  EXPECT_NE(journal.find(R"("value":"***")"), std::string::npos);
  EXPECT_EQ(home.LogText().find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace gf::test
