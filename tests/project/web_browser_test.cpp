/*
 * Tests the real web browser receiver over a toolkit whose page is scripted and whose clock moves
 * only in the test. Browser() attaches the receiver, which installs the editor folder at once, so
 * files meant to be found by that step are written before it. Requests then go through the router,
 * and what reached the page is read back from the toolkit's recorded calls.
 */
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "Controllers/ProjectController.h"
#include "CoreRig.h"
#include "Delegates/MyWebViewDelegate.h"
#include "Delegates/PageAssembly.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/WebBrowser.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

// Every file below root, relative, with its content.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  // Folders are not listed, so trees that differ only in an empty folder compare equal. The root
  // must exist, or the iterator throws.
  std::map<std::string, std::string> files;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (fs::is_regular_file(it->path()))
      files[it->path().string().substr(root.size())] = CoreRig::ReadFile(it->path().string());
  return files;
}

struct WebBrowserTest : ::testing::Test {
  // Not done in a constructor, so that a test can prepare the disk before the receiver is built.
  WebBrowser& Browser() { return rig.Attach<WebBrowser>(eInterfaceWebBrowser, rig.toolkit); }
  std::string Send(int message, const std::string& text) {
    return rig.Route(eInterfaceWebBrowser, message, text);
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed but runs on.
  void Script(const std::string& script) { ASSERT_EQ(rig.toolkit.AddScript(Parse(script)), ""); }

  CoreRig rig;
};

TEST_F(WebBrowserTest, ConstructionInstallsAFreshCopyOfTheEditorFolder) {
  const std::string editor = rig.Working() + "/editor";
  CoreRig::WriteFile(editor + "/stale.txt", "left by an earlier run");
  CoreRig::WriteFile(editor + "/index.html", "edited");
  const WebBrowser& browser = Browser();
  EXPECT_EQ(FilesBelow(editor), FilesBelow(rig.Resources() + "/editor"));
  // The order counts: the old folder has to be removed before the new one is copied in, or the
  // copy would be lost with it.
  EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"13000/13102", "13000/13102", "13000/13106",
                                                    "13000/13105"}));
  EXPECT_EQ(rig.SentTo(eMsgFileSystemRemoveDir)[0].text,
            Compact(Parse("{\"path\":\"" + editor + "\"}")));
  // Relies on the message ids running without a gap from the first name to the last.
  for (int id = eMsgWebBrowserSendMessage; id <= eMsgWebBrowserFakeClick; ++id)
    EXPECT_TRUE(browser.HasHandler(id)) << id;
}

TEST_F(WebBrowserTest, SendMessageHandsTheRequestTextToThePageUnchanged) {
  Browser();
  Script(R"({"page":{"14203":{"returns":"{\"response\":\"<li>\"}"},"14212":{"returns":5},
                     "14216":{"returns":{"response":"x"}}}})");
  // The first request has odd spacing, which would be lost if the text were parsed and written
  // again. Only a text returned by the page is passed on; a number, an object and an unknown
  // function all give the fixed failure text.
  const struct {
    const char* request;
    const char* reply;
  } cases[] = {
      {"{\"method\": 14203, \"params\" : \"\"}", "{\"response\":\"<li>\"}"},
      {R"({"method":14212,"params":"{\"type\":\"\"}\n"})", "{\"response_fail\":true;\"}"},
      {R"({"method":14216})", "{\"response_fail\":true;\"}"},
      {R"({"method":14219})", "{\"response_fail\":true;\"}"},  // no such function
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send(eMsgWebBrowserSendMessage, c.request), c.reply) << c.request;
    EXPECT_EQ(rig.Calls("CallPage").back()["request"], c.request);
  }
  EXPECT_TRUE(rig.Logged().empty());
}

TEST_F(WebBrowserTest, SendMessageWithoutAMethodReachesNoPage) {
  Browser();
  // The method must be a number inside an object, so "14201" as a text and a bare array count as
  // missing.
  for (const char* request : {R"({"params":1})", R"({"method":"14201"})", "", "[14201]"}) {
    rig.ClearLog();
    EXPECT_EQ(Send(eMsgWebBrowserSendMessage, request), "") << request;
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{"Missing \"method\" param on SendMessage"});
  }
  EXPECT_TRUE(rig.Calls("CallPage").empty());
}

// The page may call back into the core while it answers: nothing the
// core holds during the call may block it.
TEST_F(WebBrowserTest, ThePageCallsBackWhileItAnswers) {
  Browser();
  rig.Attach<ProjectController>(eControllerProject);
  // Carries the page's own requests to the router, so it has to live while the page answers.
  MyWebViewDelegate bridge(rig.toolkit, &rig.router);
  Script(R"({"page":{"14212":{"returns":"{\"response\":false}",
      "requests":[{"controller":10000,"method":10101,"params":{"layout_name":"from page"}},
                  {"controller":10000,"method":10100,"params":""}]}}})");
  // The reply joins the controller's own "changes" with the page's "response".
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsThereChanges),
            "{\"changes\":false,\"response\":false}\n");
  EXPECT_EQ(Parse(rig.Route(eControllerProject, eMsgProjectGetData))["layout_name"], "from page");
  const auto nested = rig.Calls("PageRequest");
  // The second nested request already sees the layout name set by the first, so each is handled at
  // once and in order.
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(Parse(nested[1]["reply"].asString())["layout_name"], "from page");
}

TEST_F(WebBrowserTest, SetDraggablesSendsEachSnippetInListingOrder) {
  Browser();
  const Json::Value listing = Parse(rig.Route(
      eInterfaceFileSystem, eMsgFileSystemGetDirListing,
      Parse("{\"path\":\"" + rig.Resources() + "/draggable_snippets\"}")));
  // With a single snippet any order would pass.
  ASSERT_GE(listing["paths"].size(), 3u);
  rig.ClearLog();
  EXPECT_EQ(Send(eMsgWebBrowserSetDraggables, "ignored"), "");
  const auto calls = rig.Calls("CallPage");
  ASSERT_EQ(calls.size(), listing["paths"].size());
  for (Json::ArrayIndex i = 0; i < calls.size(); ++i) {
    const Json::Value request = Parse(calls[i]["request"].asString());
    EXPECT_EQ(request["method"], 14202);
    EXPECT_EQ(request["params"], CoreRig::ReadFile(listing["paths"][i].asString())) << i;
  }
}

TEST_F(WebBrowserTest, RefreshLoadsTheAssembledEditorPageAtOnce) {
  Browser();
  const std::string index = rig.Working() + "/editor/index.html";
  EXPECT_EQ(Send(eMsgWebBrowserRefresh, "null\n"), "");
  const auto loads = rig.Calls("LoadPage");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]["base_uri"], index);
  // The expected size comes from the same assembly function; the search below shows that the
  // placeholder was replaced.
  const std::string page = AssembleEditorPage(CoreRig::ReadFile(index));
  EXPECT_EQ(loads[0]["bytes"].asUInt64(), page.size());
  EXPECT_EQ(page.find("<!--Utility-->"), std::string::npos);
}

TEST_F(WebBrowserTest, LoadContentLoadsOneSecondLaterOncePerRequest) {
  Browser();
  EXPECT_EQ(Send(eMsgWebBrowserLoadContent, " "), "");
  EXPECT_EQ(Send(eMsgWebBrowserLoadContent, " "), "");
  EXPECT_TRUE(rig.Calls("LoadPage").empty());
  EXPECT_EQ(rig.Calls("RunLater")[0]["delay_ms"], 1000);
  rig.toolkit.Drain();
  EXPECT_EQ(rig.Calls("LoadPage").size(), 2u);
  // Both loads were asked for at virtual time 0, so both fall due at 1000 and the clock does not
  // go on to 2000.
  EXPECT_EQ(rig.toolkit.VirtualNow().count(), 1000);
}

TEST_F(WebBrowserTest, ALoadDueAfterTheReceiverWentDoesNothing) {
  {
    // Built directly and not attached, so that it is destroyed at the closing brace while its load
    // is still waiting.
    WebBrowser browser(rig.toolkit, &rig.router);
    std::string text = " ";
    browser.TreatMessage(eMsgWebBrowserLoadContent, text);
  }
  rig.toolkit.Drain();
  EXPECT_TRUE(rig.Calls("LoadPage").empty());
}

TEST_F(WebBrowserTest, OpenWebSavedPutsTheSavedPageBackThenLoads) {
  Browser();
  const std::string folder = rig.Working() + "/editor/users/templates";
  CoreRig::WriteFile(folder + "/index.html", "current");
  // Without a saved page the current one stays.
  EXPECT_EQ(Send(eMsgWebBrowserOpenWebSaved, ""), "");
  EXPECT_EQ(CoreRig::ReadFile(folder + "/index.html"), "current");
  CoreRig::WriteFile(folder + "/indexbackup.html", "<html>saved ü</html>");
  EXPECT_EQ(Send(eMsgWebBrowserOpenWebSaved, ""), "");
  EXPECT_EQ(CoreRig::ReadFile(folder + "/index.html"), "<html>saved ü</html>");
  const auto loads = rig.Calls("LoadPage");
  // The first request loads too, although it had no saved page to put back.
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1]["base_uri"], rig.Working() + "/editor/index.html");
}

TEST_F(WebBrowserTest, TheHooksAnswerNothingAndDoNothing) {
  Browser();
  // The journal's size is taken after construction, so any toolkit call made by a hook would show
  // as growth.
  const auto before = rig.toolkit.Journal().size();
  for (int id : {eMsgWebBrowserEnableElements, eMsgWebBrowserSetPlaceHolder, eMsgWebBrowserFakeClick})
    for (const char* request : {"", "{}", "not json", R"({"method":14201})"})
      EXPECT_EQ(Send(id, request), "") << id << " " << request;
  EXPECT_EQ(rig.toolkit.Journal().size(), before);
  EXPECT_TRUE(rig.Logged().empty());
}

}  // namespace
}  // namespace gf::test
