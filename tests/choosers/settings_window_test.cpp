#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChooserRig.h"
#include "Controllers/PreferencesController.h"
#include "Dispatcher/MessageTypes.h"
#include "Delegates/SettingsDelegate.h"
#include "Interfaces/FileSystem.h"
#include "Interfaces/KorvoLogIn.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"

namespace gf::test {
namespace {

using JsonHelper::ReadStringToJson;

// The two site lists differ in one slug, and the tests compare them as raw text, so the text of a
// 16100 line tells which account was used.
const char* const kAnnSites = R"({"response":{"korvo_accounts":[{"slug":"ann-site"}]}})";
const char* const kBobSites = R"({"response":{"korvo_accounts":[{"slug":"bob-site"}]}})";

// The settings window over the real settings store (seeded through the
// preferences controller's messages) and a stand-in project.
struct SettingsTest : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the toolkit, the router and sent
  // have to stand before the members that are given them.
  TempHome home;
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  std::vector<std::string> sent;
  RecordingLogger logger{&router};
  FileSystem files{toolkit, &router};
  // Built in the constructor's body and not here, so that the logger and the file system are
  // already attached to the router when it is created.
  std::unique_ptr<PreferencesController> prefs;
  FakeProject project{&router, sent};
  StandIn korvo{&router, sent, {eMsgKorvoLogInRefreshAccount}};
  StandIn app{&router, sent, {eMsgAppGetCurrentAction, eMsgAppDoContinueProjectAction}};
  SettingsDelegate delegate{toolkit, &router};
  Settings window{delegate, &router};

  SettingsTest() {
    logger.wantsDebug = false;
    router.AttachReceiver(eControllerLogger, &logger);
    router.AttachReceiver(eInterfaceFileSystem, &files);
    prefs = std::make_unique<PreferencesController>(&router);
    router.AttachReceiver(eControllerPreferences, prefs.get());
    // Goes through the router, so it has to follow the attaching of the controller; the two
    // storeAccount calls below then add to the store it sets up.
    route(eControllerPreferences, eMsgPrefsInitSettings);
    router.AttachReceiver(eControllerProject, &project);
    router.AttachReceiver(eInterfaceKorvoLogIn, &korvo);
    router.AttachReceiver(eControllerApp, &app);
    router.AttachReceiver(eInterfaceSettings, &window);
    storeAccount("ann@example.com", "pw-ann", kAnnSites);
    storeAccount("bob@example.com", "pw-bob", kBobSites);
  }
  ~SettingsTest() override {
    // Detaches first, so that the router is not left with a pointer to a destroyed controller
    // while the remaining members are torn down.
    router.DeAttachReceiver(eControllerPreferences);
    prefs.reset();
  }
  // The router writes the reply into the text it is given. The parameter is therefore a copy, and
  // a receiver that leaves it alone makes this return the request unchanged.
  std::string route(int receiver, int message, std::string text = "") {
    router.RouteMessage(receiver, message, text);
    return text;
  }
  // The address serves as both server_name and user_name, so a last user recorded under
  // server_name leads to the same account as the project's user_email.
  void storeAccount(const std::string& email, const std::string& password, const std::string& sites) {
    Json::Value account(Json::objectValue);
    account["server_name"] = email;
    account["user_name"] = email;
    account["password"] = password;
    account["slugs"] = sites;
    route(eControllerPreferences, eMsgPrefsSetKorvoServerInfo, JsonHelper::WriteJsonToString(account));
  }
  std::string field(const char* name) { return toolkit.ControlValue(SettingsDelegate::kWindow, name); }
  // An empty result from AddScript means the script was accepted, and Drain then plays the events.
  // A failed ASSERT leaves just this helper, and the calling test goes on.
  void user(const std::string& events) {
    ASSERT_EQ(toolkit.AddScript(ReadStringToJson("{\"events\":" + events + "}")), "");
    toolkit.Drain();
  }
  std::vector<std::string> errors() const { return logger.LinesOf(eMsgLoggerError); }
};

TEST_F(SettingsTest, OpeningFillsTheWindowFromTheProjectAndTheStoredAccount) {
  struct Case {
    const char* name;
    const char* projectEmail;
    bool remember;
    const char* lastUser;
    const char* email;
    const char* password;
    const char* refresh;  // the text 16100 gets; nullptr: not sent
  };
  // The project's address wins over the last user: with ann in the project and bob as last user,
  // ann is shown. The last user counts when the project has no address and remembering is on,
  // which gives bob and pw-bob. An address without a stored account is still shown, with an empty
  // password.
  const Case cases[] = {
      {"stored account", "ann@example.com", true, "bob@example.com", "ann@example.com", "pw-ann",
       kAnnSites},
      {"stored account, not remembered", "ann@example.com", false, "", "ann@example.com", "pw-ann",
       kAnnSites},
      {"account not stored", "carl@example.com", true, "bob@example.com", "carl@example.com", "",
       nullptr},
      {"no account, last user remembered", "", true, "bob@example.com", "bob@example.com", "pw-bob",
       kBobSites},
      {"no account, no last user", "", true, "", "", "", ""},
      {"no account, not remembered", "", false, "bob@example.com", "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    route(eControllerPreferences, eMsgPrefsSetRememberKorvo,
          JsonHelper::WriteMember("remember_korvo", c.remember));
    route(eControllerPreferences, eMsgPrefsSetKorvoLastUserInfo,
          JsonHelper::WriteMember("server_name", c.lastUser));
    project.data["user_email"] = c.projectEmail;
    // The row's own name serves as the layout name, so a value left in the window by the row
    // before would be noticed.
    project.data["layout_name"] = c.name;
    project.data["slug_id"] = "site-7";
    sent.clear();

    delegate.showWindow();
    const std::string reply = route(eInterfaceSettings, eMsgSettingsSetSettings);
    const Json::Value text = ReadStringToJson(reply);
    EXPECT_EQ(text["user_email"], c.email);
    EXPECT_EQ(text["user_pass"], c.password);
    EXPECT_EQ(text["remember_korvo"], c.remember);
    EXPECT_EQ(field("layout_name"), c.name);
    EXPECT_EQ(field("user_email"), c.email);
    EXPECT_EQ(field("user_pass"), c.password);
    EXPECT_EQ(field("remember_korvo"), c.remember ? "1" : "0");
    std::vector<std::string> refreshes;
    // The number and its space take six characters, so substr(6) leaves the message text alone.
    // Collecting the matches in a vector also lets the comparison below catch a second refresh.
    for (const auto& line : sent)
      if (line.rfind("16100 ", 0) == 0) refreshes.push_back(line.substr(6));
    // Not sent and sent with empty text are different results: with no account and no last user,
    // remembering on gives one empty refresh and an empty slugs member, remembering off gives
    // neither.
    if (c.refresh == nullptr) {
      EXPECT_TRUE(refreshes.empty());
      EXPECT_FALSE(text.isMember("slugs"));
    } else {
      EXPECT_EQ(refreshes, std::vector<std::string>{c.refresh});
      EXPECT_EQ(text["slugs"], c.refresh);
    }
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsTest, ClosingStoresTheWindowAndContinuesOnlyTheWaitingPublish) {
  project.data["user_email"] = "ann@example.com";
  // This login object works on the same delegate as the settings window, so the sites it adds
  // below become the rows that the window chooses from.
  delegate.showWindow();
  // The account's sites, as a login lists them.
  KorvoLogIn sites{toolkit, delegate, &router};
  sites.ReloadData("ann@example.com");
  sites.AddSlug("site-1", "https://one.example/");
  sites.AddSlug("site-2", "https://two.example/");
  sites.UpdateSlugSelected();
  struct Case {
    const char* currentAction;  // 11120's reply
    bool continues;
  };
  // Of these actions just 11209 leads to the closing 11109; the others, and an empty reply, end
  // with the question.
  const Case cases[] = {{"{\"enum\":11209}\n", true},  {"{\"enum\":11200}\n", false},
                        {"{\"enum\":11203}\n", false}, {"{\"enum\":11212}\n", false},
                        {"{\"enum\":11208}\n", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.currentAction);
    app.replies[eMsgAppGetCurrentAction] = c.currentAction;
    sent.clear();
    // Rows count from zero, so row 1 is site-2. Resigning is what makes the window store its
    // values.
    user(R"([{"window":"settings","event":"key"},
             {"window":"settings","event":"select","control":"sites","row":1},
             {"window":"settings","event":"resign"}])");
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "10100 ") << "opening asks for the project";
    // Counts from the end, since the number of lines sent on opening is left open. With five lines
    // and a continued publish the index is 5 - 3 = 2, followed by 11120 at 3 and 11109 at 4. The
    // check for three lines above keeps the subtraction from wrapping around.
    const size_t stored = sent.size() - (c.continues ? 3 : 2);
    EXPECT_EQ(sent[stored],
              "10101 {\"layout_name\":\"\",\"slug_id\":\"site-2\",\"user_email\":\"ann@example.com\"}\n");
    EXPECT_EQ(sent[stored + 1], "11120 ");
    if (c.continues) {
      EXPECT_EQ(sent.back(), "11109 ");
    }
  }
  EXPECT_EQ(project.data["slug_id"], "site-2");
}

TEST_F(SettingsTest, AWindowNeverFilledCannotBlankTheProject) {
  project.data["layout_name"] = "Mine";
  // Until it has been filled, the window answers null. Sent on as 10101, null leaves the project's
  // data as they are, where empty strings would have overwritten them.
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsGetSettingsUI), "null\n");
  const std::string reply = route(eInterfaceSettings, eMsgSettingsGetSettings);
  EXPECT_EQ(sent, (std::vector<std::string>{"10101 null\n"}));
  EXPECT_EQ(ReadStringToJson(reply)["layout_name"], "Mine") << "the reply is 10101's";
  EXPECT_EQ(project.data["layout_name"], "Mine");
  // Before the window is shown, a complete request comes back unchanged but is not kept: the next
  // question still gets null.
  const std::string unshown = R"({"layout_name":"Renamed","user_email":"e@example.com","user_pass":"pw"})";
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsSetSettingsUI, unshown), unshown);
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsGetSettingsUI), "null\n");
  delegate.showWindow();

  // Once filled, the window's values (never the password) are the answer.
  route(eInterfaceSettings, eMsgSettingsSetSettingsUI,
        R"({"layout_name":"Renamed","user_email":"e@example.com","user_pass":"pw","slug_id":"s1"})");
  // The request's "s1" does not come back, because no site list was loaded in this test and so
  // there is no row for it.
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsGetSettingsUI),
            "{\"layout_name\":\"Renamed\",\"slug_id\":\"\",\"user_email\":\"e@example.com\"}\n")
      << "no listed site is chosen";
  route(eInterfaceSettings, eMsgSettingsGetSettings);
  EXPECT_EQ(project.data["layout_name"], "Renamed");
}

TEST_F(SettingsTest, FillingNeedsTheNameTheAddressAndThePassword) {
  delegate.showWindow();
  // Leaves out each of the three needed members in turn, then tries a number for the name, empty
  // text and an array. A refused request gets an empty reply, whereas an accepted one comes back
  // exactly as sent, spacing included.
  const char* const incomplete[] = {
      R"({"user_email":"e","user_pass":"p"})", R"({"layout_name":"n","user_pass":"p"})",
      R"({"layout_name":"n","user_email":"e"})", R"({"layout_name":1,"user_email":"e","user_pass":"p"})",
      "", "[]"};
  for (const char* request : incomplete) {
    SCOPED_TRACE(request);
    EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsSetSettingsUI, request), "");
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "Missing param on SetSettingsUI");
  }
  EXPECT_EQ(errors().size(), std::size(incomplete));
  EXPECT_EQ(field("layout_name"), "") << "nothing was filled";

  const std::string complete = R"({ "layout_name":"n", "user_email":"e", "user_pass":"p" })";
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsSetSettingsUI, complete), complete);
  EXPECT_EQ(field("remember_korvo"), "0") << "a missing flag reads as false";
}

TEST_F(SettingsTest, ShowingPicksTheViewOnlyForTheTwoViews) {
  struct Case {
    const char* request;
    const char* view;  // the view shown afterwards
  };
  // The rows build on each other, as a request without a usable view keeps the current one: "{}"
  // stays on login after 18201, and the rows after 18200 stay on general. A string, a fraction, a
  // boolean and an unlisted number are not usable, but 18201.0 counts as the whole number.
  const Case cases[] = {
      {R"({"view":18201})", "login"},  {"{}", "login"},
      {R"({"view":18200})", "general"},  {R"({"view":"18201"})", "general"},
      {R"({"view":18201.5})", "general"}, {R"({"view":true})", "general"},
      {R"({"view":18202})", "general"},  {"garbage", "general"},
      {R"({"view":18201.0})", "login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The journal grows from row to row, so the count below starts at its present length and
    // covers this row's calls alone.
    const size_t shown = toolkit.Journal().size();
    EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsShowWindow, c.request), "{}");
    int shows = 0;
    const auto journal = toolkit.Journal();
    for (size_t line = shown; line < journal.size(); ++line)
      shows += ReadStringToJson(journal[line])["call"] == "ShowWindow" ? 1 : 0;
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(field("view"), c.view);
  }
}

}  // namespace
}  // namespace gf::test
