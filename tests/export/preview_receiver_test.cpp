// Receiver 15000: the browser table and the preview in a named browser.
#include <algorithm>

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Controllers/ProjectController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "ExportTestSupport.h"
#include "Interfaces/IWebBrowser.h"
#include "Interfaces/Preview.h"

namespace gf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs Preview and ProjectController on a CoreRig, with a fake page and a stub for the alerts. A
// test sends a request through Run and then reads what it caused from the rig's records: the trail
// of messages, the log lines and the files the launcher opened. The fixture is new for each test,
// so no browser table carries over.
struct PreviewTest : ::testing::Test {
  PreviewTest() {
    rig.Attach<ProjectController>(eControllerProject);
    rig.Attach<Preview>(eInterfacePreview, rig.toolkit, Preview::BrowserChosen());
    // The name has to match the one given to BuildPreview below, because a full export takes the
    // page and the folder named after the layout.
    rig.Route(eControllerProject, eMsgProjectSetData, Parse(R"({"layout_name":"Menu A"})"));
    page.answers[eScriptExportDone] = R"({"list_images":"a.png"})";
    BuildPreview(rig.Working(), "Menu A");
  }
  void Browsers(const std::string& list) {
    // The list is spliced in as raw JSON, so it must be an array. A failed ASSERT leaves just this
    // helper, and the calling test runs on.
    ASSERT_EQ(rig.toolkit.AddScript(Parse("{\"browsers\":" + list + "}")), "");
    EXPECT_EQ(rig.Route(eInterfacePreview, eMsgPreviewInitBrowsersInfo, "ignored"), "{\"success\":true}\n");
  }
  std::string Run(const std::string& request) {
    // Without this, the exact checks on the trail, the log and the sent messages would also see
    // earlier requests, such as previous rounds of a loop.
    rig.ClearLog();
    return rig.Route(eInterfacePreview, eMsgPreviewRunInBrowser, request);
  }
  // The app and path of the last file the launcher opened.
  std::pair<std::string, std::string> Opened() const {
    const auto opened = rig.Calls("OpenFile");
    // Distinct from an empty app, which means that a file was opened without a named browser.
    if (opened.empty()) return {"(nothing)", ""};
    return {opened.back()["app"].asString(), opened.back()["path"].asString()};
  }
  std::string Page() const { return rig.Working() + "/preview/index.html"; }
  std::vector<std::string> Alerts() const {
    std::vector<std::string> messages;
    for (const Sent& sent : rig.SentTo(eMsgAlertsDisplayEditorAlertDialog))
      messages.push_back(Parse(sent.text)["message"].asString());
    return messages;
  }

  // Must stay ahead of page and alerts, which are initialised from it.
  CoreRig rig;
  FakePage& page = rig.Attach<FakePage>(eInterfaceWebBrowser);
  Spy& alerts = rig.Stub(eInterfaceAlerts);
};

TEST_F(PreviewTest, EachBrowserNameOpensItsOwnBrowserEvenWhenNamesRepeat) {
  // Repeated names are numbered in list order. The second Web becomes "Web (2)", so the browser
  // really called that, which comes later, turns into "Web (2) (2)", and the last Web becomes "Web
  // (3)". The js delimiter is needed because "Web (2)" contains a parenthesis followed by a quote,
  // which would end a plain raw string.
  Browsers(R"js([{"name":"Web","path":"/apps/web.desktop","icon":"web","version":"0.0.0"},
               {"name":"Fox","path":"/apps/fox.desktop"},
               {"name":"Web","path":"/flatpak/web.desktop"},
               {"name":"Web (2)","path":"/apps/web2.desktop"},
               {"name":"Web","path":"/snap/web.desktop"}])js");
  struct Case {
    const char* title;
    const char* app;
  };
  const Case cases[] = {
      {"Web", "/apps/web.desktop"},        {"Fox", "/apps/fox.desktop"},
      {"Web (2)", "/flatpak/web.desktop"}, {"Web (2) (2)", "/apps/web2.desktop"},
      {"Web (3)", "/snap/web.desktop"},    {"Unknown", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Json::Value request(Json::objectValue);
    request["title"] = c.title;
    request["allready"] = "";
    EXPECT_EQ(Run(Compact(request)), "{\"success\":true}\n");
    EXPECT_EQ(Opened(), std::make_pair(std::string(c.app), Page()));
    const auto open = rig.SentTo(eMsgFileSystemOpenFile);
    ASSERT_EQ(open.size(), 1u);
    // An unknown title leaves "app" out: the default application opens it.
    EXPECT_EQ(Parse(open[0].text).isMember("app"), *c.app != '\0');
  }
}

TEST_F(PreviewTest, AllreadyCountsByPresenceWhateverItsValue) {
  for (const char* value : {"\"\"", "null", "false", "0", "{}"}) {
    SCOPED_TRACE(value);
    const std::string request = std::string(R"({"title":"x","allready":)") + value + "}";
    EXPECT_EQ(Run(request), "{\"success\":true}\n");
    EXPECT_THAT(rig.SentTo(eMsgProjectExportData), IsEmpty());
    EXPECT_EQ(Opened().second, Page());
  }
}

TEST_F(PreviewTest, WithoutAllreadyTheProjectIsExportedIntoThePreviewFolderFirst) {
  const std::string preview = rig.Working() + "/preview";
  // Snapshot for the check after the run. Looking up a file that is not in it yields an empty
  // string, so a file with content that the export added would fail that check too.
  std::map<std::string, std::string> before;
  for (const std::string& file : FilesBelow(preview)) before[file] = CoreRig::ReadFile(preview + "/" + file);

  EXPECT_EQ(Run(R"({"title":"x"})"), "{\"success\":true}\n");
  const auto exports = rig.SentTo(eMsgProjectExportData);
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(Parse(exports[0].text)["path"], preview);
  const auto trail = rig.Trail();
  const auto exported = std::find(trail.begin(), trail.end(), "10000/10109");
  const auto opened = std::find(trail.begin(), trail.end(), "13000/13100");
  // A missing step leaves its iterator at end(). A missing export then fails the first comparison,
  // but a missing open would pass it, hence the second condition.
  EXPECT_TRUE(exported < opened && opened != trail.end()) << ::testing::PrintToString(trail);
  // No file of the preview folder lost its content.
  for (const std::string& file : FilesBelow(preview)) EXPECT_EQ(CoreRig::ReadFile(preview + "/" + file), before[file]) << file;
  EXPECT_EQ(Opened(), std::make_pair(std::string(), Page()));
}

TEST_F(PreviewTest, NoPreviewPageOpensNothingAndSaysSo) {
  boost::filesystem::remove(Page());
  EXPECT_EQ(Run(R"({"title":"x","allready":""})"), "{\"success\":false}\n");
  EXPECT_THAT(rig.SentTo(eMsgFileSystemOpenFile), IsEmpty());
  EXPECT_THAT(rig.Logged(), ElementsAre("RunPreviewInBrowser: there is no preview page at " + Page() +
                                        "; nothing was opened"));
  EXPECT_EQ(Opened().first, "(nothing)");
  EXPECT_THAT(Alerts(), ElementsAre("The preview could not be written to " + rig.Working() +
                                    "/preview. Check that the folder exists, that you may write to it and "
                                    "that the disk is not full."));
}

TEST_F(PreviewTest, ARequestWithoutATitleOnlyLogs) {
  // The title is absent, is not a string, or cannot be read because the request is not JSON. The
  // reply is then empty rather than a success of false.
  for (const char* request : {"{}", R"({"title":{},"allready":""})", "not json"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(Run(request), "");
    EXPECT_THAT(rig.Logged(), ElementsAre("Missing \"title\" param on RunPreviewInBrowser"));
    // The request itself is the sole step, so neither an export nor an open was sent.
    EXPECT_THAT(rig.Trail(), ElementsAre("15000/15101"));
  }
}

TEST_F(PreviewTest, TheTableIsReplacedByEachCollectionAndStartsEmpty) {
  EXPECT_EQ(Run(R"({"title":"Web","allready":""})"), "{\"success\":true}\n");
  EXPECT_EQ(Opened().first, "");
  Browsers(R"([{"name":"Web","path":"/a.desktop"}])");
  Run(R"({"title":"Web","allready":""})");
  EXPECT_EQ(Opened().first, "/a.desktop");
  // An empty list must drop the earlier entry; if collections were merged, Web would still open
  // /a.desktop.
  Browsers("[]");
  Run(R"({"title":"Web","allready":""})");
  EXPECT_EQ(Opened().first, "");
}

}  // namespace
}  // namespace gf::test
