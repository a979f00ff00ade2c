/*
 * Checks the project controller's model through its messages: creating, opening, changing and
 * reverting a project, and telling whether it has unsaved changes. The controller is real, and a
 * stub stands in for the page, which is asked first about changes. Its default answer is the fail
 * text, which makes the controller compare the current state with the saved one. Creating and
 * opening set both states, while setting data changes only the current one. The last test reads
 * and writes from two threads.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Controllers/ProjectController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IWebBrowser.h"

namespace gf::test {
namespace {

// The project controller with a stand-in page at 14000 whose answer to
// 14100 each test chooses (by default the page's fail text).
struct ProjectControllerTest : ::testing::Test {
  ProjectControllerTest() {
    rig.Attach<ProjectController>(eControllerProject);
    // The page member is already bound when this body runs, as members are initialised first. With
    // this reply, Changes() falls back on comparing the models.
    page.SetReply(eMsgWebBrowserSendMessage, IWebBrowser::kPageFailReply);
  }
  Json::Value Data(int message, const std::string& text = "") {
    return Parse(rig.Route(eControllerProject, message, text));
  }
  // This also sends a question to the page, which counts in the log.
  bool Changes() { return Data(eMsgProjectIsThereChanges)["changes"].asBool(); }

  CoreRig rig;
  Spy& page = rig.Stub(eInterfaceWebBrowser);
};

TEST_F(ProjectControllerTest, ANewProjectIsUnsavedWithoutChangesAndAnEmptyPage) {
  // Gives the model other values first, so that the new project has to reset them.
  rig.Route(eControllerProject, eMsgProjectSetData, R"({"layout_name":"old","slug_id":"s"})");
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectNewData),
            "{\"html\":\"\",\"layout_name\":\"new_button\",\"slug_id\":\"\",\"user_email\":\"\","
            "\"wireframe\":\"wireframe1.vnw\"}\n");
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsAlreadySaved), "{\"path\":\"\",\"saved\":false}\n");
  EXPECT_FALSE(Changes());
  // The page was asked first, with "params" as text.
  const auto asked = rig.SentTo(eMsgWebBrowserSendMessage);
  // The one question comes from Changes(): setting data, creating a project and asking for the
  // saved state do not consult the page.
  ASSERT_EQ(asked.size(), 1u);
  // "params" is JSON text inside JSON, so its quotes and its trailing newline appear escaped.
  EXPECT_EQ(asked[0].text, "{\"method\":14212,\"params\":\"{\\\"type\\\":\\\"\\\"}\\n\"}\n");
}

TEST_F(ProjectControllerTest, TheConstructedModelHasTheDefaults) {
  // The constructed model starts with this markup, whereas a new or opened project has an empty
  // "html". The request text has no effect.
  EXPECT_EQ(Data(eMsgProjectGetData, "ignored")["html"], "<html></html>");
  EXPECT_EQ(Data(eMsgProjectGetData)["layout_name"], "new_button");
}

TEST_F(ProjectControllerTest, SetDataTakesTextsNullAndBooleansAndLeavesOtherTypesAlone) {
  const struct {
    const char* request;
    const char* layoutName;  // expected afterwards (it starts as "start")
  } cases[] = {
      {R"({"layout_name":"Menu 1"})", "Menu 1"},
      {R"({"layout_name":null})", ""},
      {R"({"layout_name":true})", "true"},
      {R"({"layout_name":false})", "false"},
      {R"({"layout_name":5})", "start"},
      {R"({"layout_name":1.5})", "start"},
      {R"({"layout_name":["a"]})", "start"},
      {R"({"layout_name":{"a":1}})", "start"},
      {R"({"other":"x"})", "start"},
      {R"(["layout_name"])", "start"},
      {"not json", "start"},
  };
  for (const auto& c : cases) {
    // Each row starts from "start", so a refused value shows as "start" still being there.
    rig.Route(eControllerProject, eMsgProjectSetData, R"({"layout_name":"start"})");
    const Json::Value reply = Data(eMsgProjectSetData, c.request);
    EXPECT_EQ(reply["layout_name"], c.layoutName) << c.request;
    // The reply is the whole model with its five members, even when the request was not JSON or
    // held no known member.
    EXPECT_EQ(reply.size(), 5u) << c.request;
  }
  // A member without a text form does not stop the others.
  const Json::Value mixed =
      Data(eMsgProjectSetData, R"({"html":7,"slug_id":"site","wireframe":"w2.vnw","user_email":null})");
  // The number is skipped, so the markup from construction stays, while the three members after it
  // are still taken.
  EXPECT_EQ(mixed["html"], "<html></html>");
  EXPECT_EQ(mixed["slug_id"], "site");
  EXPECT_EQ(mixed["wireframe"], "w2.vnw");
  EXPECT_EQ(Data(eMsgProjectGetData)["wireframe"], "w2.vnw");
}

TEST_F(ProjectControllerTest, OpenNamesTheLayoutAfterTheFileLessItsLastGf) {
  // The last ".gf" is cut wherever it stands in the file name, not only at the end: "menu.gfx"
  // loses ".gf" and keeps the "x", giving "menux", and "a.gf.gf" gives "a.gf".
  const struct {
    const char* path;
    const char* layoutName;
  } cases[] = {
      {"/home/u/My Menu.gf", "My Menu"},
      {"/home/u/a.gf.gf", "a.gf"},
      {"/home/u/menu.gfx", "menux"},
      {"/home/u/plain", "plain"},
      {"/home/u/ünï.gf", "ünï"},
  };
  for (const auto& c : cases) {
    // Fills the other four members so that opening has to put each of them back to its default.
    rig.Route(eControllerProject, eMsgProjectSetData,
              R"({"html":"<p>","slug_id":"s","user_email":"e","wireframe":"w9.vnw"})");
    Json::Value request(Json::objectValue);
    request["path"] = c.path;
    const Json::Value reply = Parse(rig.Route(eControllerProject, eMsgProjectOpenData, request));
    EXPECT_EQ(reply["layout_name"], c.layoutName) << c.path;
    EXPECT_EQ(reply["html"], "") << c.path;
    EXPECT_EQ(reply["slug_id"], "") << c.path;
    EXPECT_EQ(reply["user_email"], "") << c.path;
    EXPECT_EQ(reply["wireframe"], "wireframe1.vnw") << c.path;
    const Json::Value saved = Data(eMsgProjectIsAlreadySaved);
    EXPECT_EQ(saved["path"], c.path);
    EXPECT_EQ(saved["saved"], true);
    // Opening takes the new state as the saved one too, so the values set just before do not count
    // as changes.
    EXPECT_FALSE(Changes()) << c.path;
  }
}

TEST_F(ProjectControllerTest, NewFromLayoutReadsTheFileButNeverCountsAsSaved) {
  const Json::Value reply =
      Data(eMsgProjectNewFromLayoutData, R"({"path":"/res/layouts/Blue Bar.gf"})");
  // The name is taken from the layout's path, but the path itself is not kept: the project stays
  // unsaved with an empty path.
  EXPECT_EQ(reply["layout_name"], "Blue Bar");
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsAlreadySaved), "{\"path\":\"\",\"saved\":false}\n");
  EXPECT_FALSE(Changes());
  EXPECT_TRUE(rig.Logged().empty());
}

TEST_F(ProjectControllerTest, OpenWithoutAPathLogsItsTextAndChangesNothing) {
  // A project is open beforehand, so that a refused request can be seen to leave both its name and
  // its path alone.
  rig.Route(eControllerProject, eMsgProjectOpenData, R"({"path":"/x/kept.gf"})");
  // A "path" that is not a string counts as missing, and the error names the operation that was
  // asked for.
  const struct {
    int message;
    const char* request;
    const char* error;
  } cases[] = {
      {eMsgProjectOpenData, "{}", "Missing \"path\" param on OpenProjectData"},
      {eMsgProjectOpenData, R"({"path":5})", "Missing \"path\" param on OpenProjectData"},
      {eMsgProjectOpenData, "", "Missing \"path\" param on OpenProjectData"},
      {eMsgProjectNewFromLayoutData, R"({"file":"/a.gf"})",
       "Missing \"path\" param on NewProjectFromLayoutData"},
  };
  for (const auto& c : cases) {
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eControllerProject, c.message, c.request), "") << c.request;
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{c.error}) << c.request;
    EXPECT_EQ(Data(eMsgProjectGetData)["layout_name"], "kept");
    EXPECT_EQ(Data(eMsgProjectIsAlreadySaved)["path"], "/x/kept.gf");
  }
}

TEST_F(ProjectControllerTest, ThePageDecidesAboutChangesWhenItAnswers) {
  // The answer is judged by whether it is empty or zero, not by its type: the text "false" is not
  // empty and counts as true, [] is false, and [0] is true because it has an element.
  const struct {
    const char* answer;
    bool changes;
  } cases[] = {
      {R"({"response":true})", true},   {R"({"response":false})", false},
      {R"({"response":"false"})", true}, {R"({"response":""})", false},
      {R"({"response":0})", false},      {R"({"response":2})", true},
      {R"({"response":[]})", false},     {R"({"response":[0]})", true},
      {R"({"response":{}})", false},     {R"({"response":null})", false},
      {R"({})", false},
  };
  // The page's word holds over the models, which differ here.
  rig.Route(eControllerProject, eMsgProjectSetData, R"({"layout_name":"changed"})");
  for (const auto& c : cases) {
    page.SetReply(eMsgWebBrowserSendMessage, c.answer);
    EXPECT_EQ(Changes(), c.changes) << c.answer;
  }
  page.SetReply(eMsgWebBrowserSendMessage, R"({"response":true,"extra":[1],"changes":"x"})");
  // The page's answer is returned with its other members kept. Its own "changes" of "x" is
  // replaced by the boolean made from "response".
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsThereChanges),
            "{\"changes\":true,\"extra\":[1],\"response\":true}\n");
}

TEST_F(ProjectControllerTest, WithoutThePageOnlyNameMarkupAndSiteCount) {
  // Each row changes one member of a new project; the address and the wireframe are stored but do
  // not count as changes.
  const struct {
    const char* change;
    bool changes;
  } cases[] = {
      {R"({"user_email":"me@example.org"})", false},
      {R"({"wireframe":"w2.vnw"})", false},
      {R"({"layout_name":"other"})", true},
      {R"({"html":"<nav></nav>"})", true},
      {R"({"slug_id":"site"})", true},
  };
  // A failed page, an answer that is no object, and no web view at all.
  const char* failures[] = {IWebBrowser::kPageFailReply, "5", "\"text\"", "[true]"};
  for (const char* failure : failures) {
    page.SetReply(eMsgWebBrowserSendMessage, failure);
    for (const auto& c : cases) {
      // Resets the current and the saved state, so that only this row's change sets them apart.
      rig.Route(eControllerProject, eMsgProjectNewData);
      rig.Route(eControllerProject, eMsgProjectSetData, c.change);
      // The whole text is compared, so nothing of the unusable page answer may appear in the
      // reply.
      EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsThereChanges),
                c.changes ? "{\"changes\":true}\n" : "{\"changes\":false}\n")
          << failure << " " << c.change;
    }
  }
  // With no receiver at the page's id, the answer must again come from comparing the models.
  rig.router.DeAttachReceiver(eInterfaceWebBrowser);
  rig.Route(eControllerProject, eMsgProjectSetData, R"({"slug_id":"elsewhere"})");
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectIsThereChanges), "{\"changes\":true}\n");
}

TEST_F(ProjectControllerTest, RevertRestoresEveryFieldOfTheLastSavedState) {
  rig.Route(eControllerProject, eMsgProjectOpenData, R"({"path":"/p/site.gf"})");
  const std::string saved = rig.Route(eControllerProject, eMsgProjectGetData);
  rig.Route(eControllerProject, eMsgProjectSetData,
            R"({"layout_name":"x","html":"<b>","user_email":"e","slug_id":"s","wireframe":"w3.vnw"})");
  // The whole reply is compared with the text taken before the changes, so one member left
  // unrestored among the five would show.
  EXPECT_EQ(rig.Route(eControllerProject, eMsgProjectRevertData), saved);
  EXPECT_EQ(Data(eMsgProjectIsAlreadySaved)["path"], "/p/site.gf");
}

// Transfer threads read the project while the main thread changes it: a
// reader sees one whole state, never a mix of two.
TEST_F(ProjectControllerTest, ReadersOnOtherThreadsSeeWholeStates) {
  // The two members must be equal before the reader starts; the defaults "new_button" and "" would
  // count as torn.
  rig.Route(eControllerProject, eMsgProjectSetData, R"({"layout_name":"a","slug_id":"a"})");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      // The spy holds no lock of its own while the controller handles the message, so it does not
      // keep reader and writer apart.
      const Json::Value data = Parse(rig.Route(eControllerProject, eMsgProjectGetData));
      if (data["layout_name"] != data["slug_id"]) ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // Both members get the same text, which changes in length and letter each time: i = 27 gives
    // 28 times "b". A reader that meets a half-made change therefore sees two different texts.
    const std::string value = std::string(1 + i % 40, static_cast<char>('a' + i % 26));
    Json::Value change(Json::objectValue);
    change["layout_name"] = value;
    change["slug_id"] = value;
    rig.Route(eControllerProject, eMsgProjectSetData, change);
  }
  done = true;
  // The reader is joined before the count is checked and before the rig it uses is destroyed.
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace gf::test
