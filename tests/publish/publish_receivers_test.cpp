// The publish window and Korvo login receivers, and the network
// controller's handlers that need no service: a dispatcher with the real
// file system, recording stand-ins for the other receivers and small test
// subclasses for the platform operations.
#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Controllers/NetworkController.h"
#include "CoreRig.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"
#include "TestReceivers.h"

namespace gf::test {
namespace {

namespace fs = boost::filesystem;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The whole text is compared with the alert's "message" when the name is usable but the export
// wrote no page, so a change of wording in the receiver has to be made here too.
const char* const kNotPrepared =
    "The project could not be prepared for publishing: its files could not be written to "
    "Glintforge's working folder. Check that the disk is not full and publish again.";

// Builds the project data that the stubbed project controller answers with. The default address is
// the one the upload request must later carry as "userEmail", and an empty slug stands for a
// project without a site.
std::string project(const std::string& layout, const std::string& slug, const std::string& email = "s@x.org") {
  Json::Value data(Json::objectValue);
  data["layout_name"] = layout;
  data["slug_id"] = slug;
  data["user_email"] = email;
  return JsonHelper::WriteJsonToString(data);
}

// Keeps only the texts, in sending order, so that one matcher checks both the number of requests
// and their content.
std::vector<std::string> texts(const std::vector<Sent>& sent) {
  std::vector<std::string> out;
  for (const Sent& s : sent) out.push_back(s.text);
  return out;
}

// Runs the publish receiver against stubs for the five receivers listed in the constructor. The
// window's calls and the stubbed upload request write into the same event list, which is what lets
// a test prove the order between them; two separate lists could not show it.
struct PublishReceiverTest : ::testing::Test {
  PublishReceiverTest() {
    for (int id : {eControllerProject, eControllerApp, eControllerNetwork, eInterfaceAlerts,
                   eInterfaceWebBrowser})
      rig.Stub(id);
    publish = &rig.Attach<TestPublish>(eInterfacePublish, &events);
    rig.StubAt(eControllerNetwork).OnMessage(eMsgNetworkUploadToKorvo, [this](const std::string&) {
      events.Add("12103");
      return std::string("{}");
    });
  }
  // The project as 10100 gives it; 10109 writes the page into its folder
  // when exportWrites.
  void Project(const std::string& layout, const std::string& slug, bool exportWrites = true) {
    // Tests call this again to change the project halfway, and later requests are then expected to
    // see the new layout and slug.
    rig.StubAt(eControllerProject).SetReply(eMsgProjectGetData, project(layout, slug));
    // The handler runs after this function has returned, so it captures copies; references to the
    // parameters would dangle by then. For layout "Menu A" it writes "Menu A.html" into whatever
    // folder the request names in "path".
    rig.StubAt(eControllerProject).OnMessage(eMsgProjectExportData, [=](const std::string& text) {
      const std::string folder = JsonHelper::GetString(JsonHelper::ReadStringToJson(text), "path");
      if (exportWrites) CoreRig::WriteFile(folder + "/" + layout + ".html", "page");
      return std::string();
    });
  }
  // This is the folder handed to the upload. A layout is exported into a subfolder named after it,
  // so "Menu A" ends up in upload/layouts/Menu A.
  std::string Staged() const { return rig.Working() + "/upload/layouts"; }

  CoreRig rig;
  Events events;
  TestPublish* publish = nullptr;
};

TEST_F(PublishReceiverTest, StartUploadStagesAFreshExportAndShowsTheWindowBeforeTheUpload) {
  Project("Menu A", "mysite");
  // A layout left by an earlier publish is planted first. Since the whole parent folder is
  // uploaded, a leftover would go out with the new page, so it has to be gone afterwards.
  CoreRig::WriteFile(Staged() + "/Old/Old.html", "earlier publish");
  EXPECT_EQ(rig.Route(eInterfacePublish, eMsgPublishStartUpload), "");

  EXPECT_THAT(events.All(), ElementsAre("startUpload", "12103"));
  EXPECT_FALSE(CoreRig::Exists(Staged() + "/Old"));
  EXPECT_THAT(texts(rig.SentTo(eMsgProjectExportData)),
              ElementsAre(JsonHelper::WriteMember("path", Staged() + "/Menu A")));
  // The export copies the preview: the page rebuilds it just before.
  const std::vector<std::string> trail = rig.Trail();
  const auto exported = std::find(trail.begin(), trail.end(), "10000/10109");
  // The next check looks at the entry before the export, which must exist. This also stops on an
  // empty trail, where the search returns begin().
  ASSERT_NE(exported, trail.begin());
  EXPECT_EQ(*(exported - 1), "14000/14100");
  EXPECT_EQ(Parse(rig.SentTo(eMsgWebBrowserSendMessage).at(0).text)["method"], 14211);
  const Json::Value upload = Parse(rig.SentTo(eMsgNetworkUploadToKorvo).at(0).text);
  EXPECT_EQ(upload["path"], Staged()) << "the parent of the layout folder is uploaded";
  EXPECT_EQ(upload["slug_id"], "mysite");
  EXPECT_EQ(upload["userEmail"], "s@x.org");
}

// A name that cannot be a folder, or an export that wrote no page, stops
// the publish with one alert; nothing is uploaded and no window opens.
TEST_F(PublishReceiverTest, AnUnusableLayoutNameOrAFailedExportIsNotUploaded) {
  // Rows with a fault are refused on the name alone, before 10109 is asked. The last row has a
  // usable name but an export stub that writes nothing, so the failure shows only after the
  // request. A fault is spliced into the alert: for "a/b" it reads "cannot name the exported
  // folder and page: it holds "/"", followed by the advice to change the name.
  const struct {
    const char* layout;
    bool exportWrites;
    bool exported;  // 10109 was asked
    const char* fault;  // nullptr: the export failed
  } cases[] = {
      {"", true, false, "it is empty"},
      {"  ", true, false, "it is only blanks"},
      {"..", true, false, "\"..\" names a folder of its own"},
      {".", true, false, "\".\" names a folder of its own"},
      {"a/b", true, false, "it holds \"/\""},
      {"Menu", false, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("layout \"") + c.layout + "\"");
    // The rows share one rig, so both records are emptied first; otherwise the counts of alerts
    // and log lines below would add up from row to row.
    rig.ClearLog();
    events.Clear();
    Project(c.layout, "mysite", c.exportWrites);
    rig.Route(eInterfacePublish, eMsgPublishStartUpload);
    EXPECT_THAT(events.All(), IsEmpty());
    EXPECT_THAT(rig.SentTo(eMsgNetworkUploadToKorvo), IsEmpty());
    EXPECT_EQ(rig.SentTo(eMsgProjectExportData).size(), c.exported ? 1u : 0u);
    ASSERT_EQ(rig.SentTo(eMsgAlertsDisplayEditorAlertDialog).size(), 1u);
    const Json::Value alert = Parse(rig.SentTo(eMsgAlertsDisplayEditorAlertDialog)[0].text);
    if (c.fault == nullptr)
      EXPECT_EQ(alert["message"], kNotPrepared);
    else
      EXPECT_EQ(alert["message"], std::string("The layout name \u201c") + c.layout +
                                      "\u201d cannot name the exported folder and page: " + c.fault +
                                      ". Change it in the project settings and publish again.");
    EXPECT_EQ(alert["okButton"], "OK");
    EXPECT_EQ(rig.Logged().size(), 1u);
  }
  EXPECT_FALSE(CoreRig::Exists(rig.Working() + "/upload/a"));
}

TEST_F(PublishReceiverTest, TheSiteCheckpointShowsTheSheetOnlyWithoutASite) {
  Project("Menu", "mysite");
  EXPECT_EQ(rig.Route(eInterfacePublish, eMsgPublishSettingsDialog), "{}");
  // The complete trail is compared, so with a site the check reads the project, passes on to the
  // application controller and sends nothing else.
  EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"23000/23105", "10000/10100", "11000/11109"}));
  EXPECT_THAT(events.All(), IsEmpty());

  rig.ClearLog();
  Project("Menu", "");
  EXPECT_EQ(rig.Route(eInterfacePublish, eMsgPublishSettingsDialog), "{}");
  // Without a slug the sheet opens and the action must not be continued as well, or the publish
  // would go on while the site is still being chosen.
  EXPECT_THAT(rig.SentTo(eMsgAppDoContinueProjectAction), IsEmpty());
  EXPECT_THAT(events.All(), ElementsAre("sheet"));
}

// Publishing starts directly only when both conditions hold. The last row shows that a missing
// slug is enough to send the request to the application controller, even with nothing left to
// save.
TEST_F(PublishReceiverTest, TheSaveCheckpointPublishesOnlyASavedProjectWithASite) {
  const struct {
    const char* slug;
    bool changes;
    int expected;  // message sent
  } cases[] = {
      {"mysite", false, eMsgPublishStartUpload},
      {"mysite", true, eMsgAppPublishToKorvo},
      {"", false, eMsgAppPublishToKorvo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.slug) + (c.changes ? " changed" : " saved"));
    rig.ClearLog();
    Project("Menu", c.slug);
    rig.StubAt(eControllerProject)
        .SetReply(eMsgProjectIsThereChanges, JsonHelper::WriteMember("changes", c.changes));
    EXPECT_EQ(rig.Route(eInterfacePublish, eMsgPublishCheckSettingsDialog), "{}");
    const std::vector<std::string> trail = rig.Trail();
    // The fourth entry is read next, so a shorter trail has to end the test here instead of
    // indexing past the end. Later entries are not compared, because a started upload routes
    // further messages of its own.
    ASSERT_GE(trail.size(), 4u);
    // The receiver id depends on the decision: a direct start goes back to the publish receiver
    // (23000), a save goes to the application controller (11000).
    EXPECT_EQ(trail[3], (c.expected == eMsgPublishStartUpload ? "23000/" : "11000/") +
                            std::to_string(c.expected));
    EXPECT_THAT(rig.SentTo(eMsgAppDoFinishProjectAction), IsEmpty());
  }
}

// Saving inside the check may leave changes behind: asked again from within,
// the check gives up with an alert instead of saving for ever.
TEST_F(PublishReceiverTest, ChangesLeftAfterTheSaveEndTheActionInsteadOfRecursing) {
  Project("Menu", "mysite");
  rig.StubAt(eControllerProject).SetReply(eMsgProjectIsThereChanges, R"({"changes":true})");
  int saves = 0;
  // Plays a save that runs the check again while the first check is still on the stack. The limit
  // of 5 only matters if the guard breaks: the calls then end at the fifth save and the count
  // below fails, instead of the stack overflowing.
  rig.StubAt(eControllerApp).OnMessage(eMsgAppPublishToKorvo, [&](const std::string&) {
    if (++saves < 5) rig.Route(eInterfacePublish, eMsgPublishCheckSettingsDialog);
    return std::string();
  });
  rig.Route(eInterfacePublish, eMsgPublishCheckSettingsDialog);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rig.SentTo(eMsgAppDoFinishProjectAction).size(), 1u);
  ASSERT_EQ(rig.SentTo(eMsgAlertsDisplayEditorAlertDialog).size(), 1u);
  EXPECT_EQ(Parse(rig.SentTo(eMsgAlertsDisplayEditorAlertDialog)[0].text)["message"],
            "The project still has unsaved changes after saving and was not published.");
  EXPECT_THAT(rig.SentTo(eMsgPublishStartUpload), IsEmpty());

  // The guard is left: a later check asks for the save again.
  rig.ClearLog();
  // The stub raises this to 11, which is past its limit, so it no longer runs the check from
  // within and exactly one save request is expected.
  saves = 10;
  rig.Route(eInterfacePublish, eMsgPublishCheckSettingsDialog);
  EXPECT_EQ(rig.SentTo(eMsgAppPublishToKorvo).size(), 1u);
}

TEST_F(PublishReceiverTest, CancelAsksTheNetworkControllerToCancel) {
  EXPECT_EQ(rig.Route(eInterfacePublish, eMsgPublishCancelUpload), "");
  EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"23000/23101", "12000/12107"}));
}

TEST(KorvoLogInReceiver, AnAccountReplyFillsThePanelInOrder) {
  const std::string twoSites =
      R"({"password":"p","user_name":"s@x.org","response":{"user_account":{"email_address":"s@x.org"},)"
      R"("korvo_accounts":[{"slug":"a","site_url":"https://h/a/"},{"slug":"b"}]}})";
  // An accepted reply gives one "reload" with the account's address, one "slug" per site in list
  // order, and "select" last. Site "b" has no address, so its event ends in a blank. A refused
  // reply leaves no events at all, which shows that the whole reply is checked before the panel is
  // touched.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> events;
    const char* reply;
  } cases[] = {
      {"two sites", twoSites, {"reload s@x.org", "slug a https://h/a/", "slug b ", "select"}, "{}"},
      {"no site", R"({"response":{"user_account":{"email_address":"e"},"korvo_accounts":[]}})",
       {"reload e", "select"}, "{}"},
      {"stored list with its newline",
       "{\"response\":{\"korvo_accounts\":[{\"site_url\":\"u\",\"slug\":\"s\"}],\"user_account\":{"
       "\"email_address\":\"e\"}}}\n",
       {"reload e", "slug s u", "select"}, "{}"},
      {"sites as an object", R"({"response":{"user_account":{"email_address":"e"},"korvo_accounts":{}}})",
       {}, ""},
      {"no e-mail", R"({"response":{"user_account":{},"korvo_accounts":[]}})", {}, ""},
      {"not an object", "[]", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own rig and event list, so nothing has to be cleared between rows.
    CoreRig rig;
    Events events;
    rig.Attach<TestKorvoLogIn>(eInterfaceKorvoLogIn, &events);
    EXPECT_EQ(rig.Route(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, c.text), c.reply);
    EXPECT_EQ(events.All(), c.events);
    // The expected log follows from the events: a row without events is a refusal and must log
    // exactly one line, while an accepted row must log none.
    EXPECT_EQ(rig.Logged(), c.events.empty() ? std::vector<std::string>{"Missing param on RefreshKorvoAccount"}
                                             : std::vector<std::string>{});
  }
}

// No stored account: the settings window sends an empty list, which is no
// error and leaves the panel as it is.
TEST(KorvoLogInReceiver, AnEmptyListIsQuietlyLeft) {
  CoreRig rig;
  Events events;
  rig.Attach<TestKorvoLogIn>(eInterfaceKorvoLogIn, &events);
  EXPECT_EQ(rig.Route(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, ""), "");
  EXPECT_THAT(events.All(), IsEmpty());
  // The answer "" is the same as for a refused reply, so only the empty log tells this case from
  // an error.
  EXPECT_THAT(rig.Logged(), IsEmpty());
}

// Here the network controller is the real one and the publish window a recording subclass, so
// upload reports can be followed from the controller into the event list.
struct NetworkReceiverTest : ::testing::Test {
  NetworkReceiverTest() {
    for (int id : {eControllerProject, eControllerPreferences, eInterfaceKorvoLogIn, eInterfaceAlerts})
      rig.Stub(id);
    rig.Attach<TestPublish>(eInterfacePublish, &events);
    network = &rig.Attach<NetworkController>(eControllerNetwork);
    // Drops whatever was recorded while the receivers were attached, so that a test's trail begins
    // with its own request.
    rig.ClearLog();
  }
  // The body of a destructor runs before the members are destroyed, so the controller is stopped
  // while the rig and the event list still exist.
  ~NetworkReceiverTest() override { network->Stop(); }

  CoreRig rig;
  Events events;
  NetworkController* network = nullptr;
};

TEST_F(NetworkReceiverTest, RequestsWithoutTheirMembersAreRefusedWithOneErrorLine) {
  // An empty address or password counts as missing, text that is not JSON is refused like an
  // incomplete request, and "korvo_accounts" must be an array, so {} is refused where [] would
  // pass.
  const struct {
    int message;
    const char* text;
    const char* line;
  } cases[] = {
      {12100, R"({"userEmail":"s@x.org"})", "Missing param on KorvoStartGetAccountInfo"},
      {12100, R"({"userEmail":"","userPassword":"pw"})", "Missing param on KorvoStartGetAccountInfo"},
      {12100, R"({"userEmail":"s@x.org","userPassword":""})", "Missing param on KorvoStartGetAccountInfo"},
      {12100, "not json", "Missing param on KorvoStartGetAccountInfo"},
      {12101, R"({"user_name":"u","password":"p","response":{"user_account":{"email_address":"e"},"korvo_accounts":{}}})",
       "Missing param on ApplyKorvoAccountInfo"},
      {12101, R"({"user_name":"u","response":{"user_account":{"email_address":"e"},"korvo_accounts":[]}})",
       "Missing param on ApplyKorvoAccountInfo"},
      {12101, R"({"user_name":"u","password":"p","response":{"korvo_accounts":[]}})",
       "Missing param on ApplyKorvoAccountInfo"},
      {12103, R"({"userEmail":"s@x.org","path":"/w/upload/layouts"})", "Missing param on UploadToKorvo"},
      {12103, R"({"path":"/w","slug_id":"s"})", "Missing param on UploadToKorvo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eControllerNetwork, c.message, c.text), "");
    EXPECT_EQ(rig.Logged(), std::vector<std::string>{c.line});
    // The trail holds the request alone, which proves that a refused one stored nothing, opened no
    // alert and reached no other receiver.
    EXPECT_EQ(rig.Trail(), std::vector<std::string>{"12000/" + std::to_string(c.message)});
  }
  EXPECT_THAT(events.All(), IsEmpty());
}

TEST_F(NetworkReceiverTest, AnAccountReplyIsStoredAndShownAsItCame) {
  const std::string reply =
      R"({"password":"p w","response":{"korvo_accounts":[{"site_url":"https://h/s/","slug":"s"}],)"
      R"("user_account":{"email_address":"s@x.org"}},"user_name":"s@x.org"})";
  EXPECT_EQ(rig.Route(eControllerNetwork, eMsgNetworkApplyKorvoAccountInfo, reply), "{}");
  // Both preference messages go out before the login panel is refreshed.
  EXPECT_EQ(rig.Trail(), (std::vector<std::string>{"12000/12101", "20000/20107", "20000/20109",
                                                    "16000/16100"}));
  const Json::Value stored = Parse(rig.SentTo(eMsgPrefsSetKorvoServerInfo).at(0).text);
  EXPECT_EQ(stored["server_name"], "s@x.org");
  EXPECT_EQ(stored["user_name"], "s@x.org");
  EXPECT_EQ(stored["password"], "p w");
  // The site list is stored as JSON text inside a string member, not as a nested object. It keeps
  // only "response", without the name and password, and ends with the writer's newline; the login
  // panel test has a row in this same form.
  ASSERT_TRUE(stored["slugs"].isString());
  EXPECT_EQ(stored["slugs"].asString(),
            "{\"response\":{\"korvo_accounts\":[{\"site_url\":\"https://h/s/\",\"slug\":\"s\"}],"
            "\"user_account\":{\"email_address\":\"s@x.org\"}}}\n");
  EXPECT_EQ(rig.SentTo(eMsgPrefsSetKorvoLastUserInfo).at(0).text, "{\"server_name\":\"s@x.org\"}\n");
  EXPECT_EQ(rig.SentTo(eMsgKorvoLogInRefreshAccount).at(0).text, reply);
}

TEST_F(NetworkReceiverTest, TheLoginFailureAlertIgnoresItsText) {
  // Empty text, a JSON null and an object must all lead to the same fixed message, so the handler
  // may not depend on its text being readable.
  for (const char* text : {"", "null", "{\"message\":\"refused\"}"}) {
    rig.ClearLog();
    EXPECT_EQ(rig.Route(eControllerNetwork, eMsgNetworkErrorKorvoAccountInfo, text), "");
    ASSERT_EQ(rig.SentTo(eMsgAlertsDisplayEditorAlertDialog).size(), 1u) << text;
    const Json::Value alert = Parse(rig.SentTo(eMsgAlertsDisplayEditorAlertDialog)[0].text);
    EXPECT_EQ(alert["message"], NetworkController::kLoginFailedMessage);
    EXPECT_EQ(alert["okButton"], "OK");
  }
}

// Without a stored record (or a stored one without credentials) the service
// would be asked to create an account: the publish fails at once instead.
TEST_F(NetworkReceiverTest, APublishWithoutAStoredAccountFailsWithoutATask) {
  // The records are one with neither name nor password, one with a name and a server id but no
  // password, and an empty answer. All three must count as no stored account.
  const char* const records[] = {
      R"({"server_name":"s@x.org","server_id":-1,"user_name":"","password":"","slugs":""})",
      R"({"server_name":"s@x.org","server_id":3,"user_name":"s@x.org","password":"","slugs":""})",
      "",
  };
  for (const char* record : records) {
    SCOPED_TRACE(record);
    events.Clear();
    rig.StubAt(eControllerPreferences).SetReply(eMsgPrefsGetKorvoServerInfo, record);
    // The request itself is answered with "{}" because its members are complete; the failure
    // reaches the window instead, as a refresh with the reason followed by "error".
    EXPECT_EQ(rig.Route(eControllerNetwork, eMsgNetworkUploadToKorvo,
                        R"({"userEmail":"s@x.org","path":"/nowhere/upload/layouts","slug_id":"mysite"})"),
              "{}");
    EXPECT_THAT(events.All(),
                ElementsAre("refresh {\"notification\":\"No Korvo account is stored for s@x.org.\","
                            "\"progress\":\"Error while connecting to Korvo\"}\n",
                            "error"));
  }
}

TEST_F(NetworkReceiverTest, ReportsReachTheLogAndTheWindow) {
  rig.StubAt(eControllerProject).SetReply(eMsgProjectGetData, project("Menu A+é", "s"));
  network->RefreshUploadWithMessage(R"({"progress":"Upload","notification":"Retrieving"})");
  network->SuccessUpload(R"({"message":"Message READY/READY_WITH_WARNING","url":"https://h/sites/s/"})");
  // Without an address there is no page to show, so this report adds only an error line to the log
  // and no event for the window.
  network->SuccessUpload(R"({"message":"no address"})");
  network->ErrorUpload(R"({"message":"failed {\"password\":\"secret\"}"})");

  // The progress text arrives unchanged, while the success and error texts are written anew by the
  // controller and therefore end with a newline.
  EXPECT_THAT(events.All(),
              ElementsAre("refresh {\"progress\":\"Upload\",\"notification\":\"Retrieving\"}",
                          "success {\"url\":\"https://h/sites/s/layouts/Menu%20A%2B%C3%A9/\"}\n",
                          "refresh {\"notification\":\"failed {\\\"password\\\":\\\"secret\\\"}\","
                          "\"progress\":\"Error while connecting to Korvo\"}\n",
                          "error"));
  EXPECT_THAT(rig.Logged(eMsgLoggerInfo), ElementsAre("Retrieving", "Message READY/READY_WITH_WARNING"));
  // The password value inside the failure text is replaced by *** before the line is logged.
  EXPECT_THAT(rig.Logged(eMsgLoggerError), ElementsAre("Missing param \"url\" on SuccessUpload",
                                                       "failed {\"password\":\"***\"}"));
}

}  // namespace
}  // namespace gf::test
