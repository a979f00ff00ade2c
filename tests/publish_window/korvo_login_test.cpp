#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/KorvoLogIn.h"
#include "Interfaces/Settings.h"
#include "JsonHelper.h"
#include "PublishRig.h"

namespace gf::test {
namespace {

const char* const kPassword = "s3cret-pw";

// The settings window with the login panel; the network controller, the
// preferences and the project stand in.
struct KorvoLoginTest : ::testing::Test {
  platform::ScriptedToolkit toolkit;
  DispatcherManager router;
  Inbox::Log sent;
  Inbox network{&router, sent, {eMsgNetworkKorvoStartGetAccountInfo}};
  Inbox prefs{&router, sent, {eMsgPrefsSetRememberKorvo}};
  KorvoLogIn panel{toolkit, &router};
  Settings settings{toolkit, &router};

  KorvoLoginTest() {
    router.AttachReceiver(eControllerNetwork, &network);
    router.AttachReceiver(eControllerPreferences, &prefs);
    router.AttachReceiver(eInterfaceSettings, &settings);
    router.AttachReceiver(eInterfaceKorvoLogIn, &panel);
    settings.SetLoginPanel(&panel);
  }
  std::string field(const char* control) { return toolkit.ControlValue(Settings::kWindow, control); }
  void type(const char* control, const std::string& text) {
    play(toolkit, std::string(R"({"events":[{"window":"settings","event":"change","control":")") +
                      control + R"(","value":")" + text + R"("}]})");
  }
  void click(const char* control, const char* value = nullptr) {
    std::string event = std::string(R"({"window":"settings","event":"action","control":")") + control + "\"";
    if (value != nullptr) event += std::string(R"(,"value":")") + value + "\"";
    play(toolkit, R"({"events":[)" + event + "}]}");
  }
  std::string refresh(const std::string& text) {
    std::string reply = text;
    router.RouteMessage(eInterfaceKorvoLogIn, eMsgKorvoLogInRefreshAccount, reply);
    return reply;
  }
};

// Log In, or Return in the password field, sends 12100 from a thread of
// its own with both fields; an empty field sends nothing.
TEST_F(KorvoLoginTest, LogInSendsTheFieldsFromAThreadOfItsOwn) {
  struct Case {
    const char* name;
    const char* email;
    const char* password;
    const char* control;
    bool sends;
  };
  const Case cases[] = {
      {"Log In", "ann@example.com", kPassword, "log_in", true},
      {"Return in the password", "ann@example.com", kPassword, "user_pass", true},
      {"no password", "ann@example.com", "", "log_in", false},
      {"no e-mail", "", kPassword, "log_in", false},
      {"Return in the e-mail", "ann@example.com", kPassword, "user_email", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent.lines.clear();
    network.hook = [&](int, const std::string&) {
      EXPECT_FALSE(toolkit.IsMainThread()) << "the main thread never waits on the network";
    };
    // A panel per case: joining is for good.
    KorvoLogIn once{toolkit, &router};
    settings.SetLoginPanel(&once);
    type("user_email", c.email);
    type("user_pass", c.password);
    click(c.control);
    once.Stop();
    settings.SetLoginPanel(&panel);
    std::vector<std::string> expected;
    if (c.sends) {
      Json::Value request(Json::objectValue);
      request["userEmail"] = c.email;
      request["userPassword"] = c.password;
      expected.push_back(JsonHelper::WriteJsonToString(request));
    }
    EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo), expected);
  }
  // Once joined for termination no login starts.
  panel.Stop();
  click("log_in");
  panel.Stop();
  EXPECT_TRUE(sent.Of(eMsgNetworkKorvoStartGetAccountInfo).empty());
}

// A login whose failure alert waits on the main queue ends once the queue
// is shut down: termination joins it without hanging.
TEST_F(KorvoLoginTest, ALoginWaitingOnTheMainQueueIsJoinedAtTermination) {
  bool ran = true;
  network.hook = [&](int, const std::string&) {
    ran = toolkit.RunOnMain([] {});
  };
  type("user_email", "ann@example.com");
  type("user_pass", kPassword);
  click("log_in");
  toolkit.ShutdownMainQueue();
  panel.Stop();
  EXPECT_FALSE(ran);
  EXPECT_EQ(sent.Of(eMsgNetworkKorvoStartGetAccountInfo).size(), 1u);
}

TEST_F(KorvoLoginTest, TheRememberBoxSendsItsState) {
  click("remember_korvo", "1");
  click("remember_korvo", "0");
  EXPECT_EQ(sent.Of(eMsgPrefsSetRememberKorvo),
            (std::vector<std::string>{JsonHelper::WriteMember("remember_korvo", true),
                                      JsonHelper::WriteMember("remember_korvo", false)}));
}

// The password never reaches the journal in clear, however it is set.
TEST_F(KorvoLoginTest, TheJournalMasksThePassword) {
  type("user_pass", kPassword);
  toolkit.SetControlValue(Settings::kWindow, "user_pass", kPassword);
  EXPECT_EQ(field("user_pass"), kPassword);
  click("log_in");
  panel.Stop();
  bool masked = false;
  for (const auto& line : toolkit.Journal()) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    masked = masked || line.find("\"***\"") != std::string::npos;
  }
  EXPECT_TRUE(masked);
}

// 16100 fills the panel: the user, the sites by address, and the current
// site kept when listed, else the lone site, else none.
TEST_F(KorvoLoginTest, AnAccountFillsThePanelAndChoosesTheSite) {
  struct Case {
    const char* name;
    const char* sites;  // the "korvo_accounts" array
    const char* current;
    const char* lines;
    const char* chosen;
  };
  const Case cases[] = {
      {"no site", "[]", "old", "", ""},
      {"one site, none current", R"([{"slug":"ann","site_url":"https://ann.example/"}])", "",
       "https://ann.example/", "ann"},
      {"one site, another current", R"([{"slug":"ann","site_url":"https://ann.example/"}])",
       "gone", "https://ann.example/", "ann"},
      {"two sites, current listed",
       R"([{"slug":"ann","site_url":"https://ann.example/"},{"slug":"bob","site_url":"https://bob.example/"}])",
       "bob", "https://ann.example/\nhttps://bob.example/", "bob"},
      {"two sites, current not listed",
       R"([{"slug":"ann","site_url":"https://ann.example/"},{"slug":"bob","site_url":"https://bob.example/"}])",
       "carl", "https://ann.example/\nhttps://bob.example/", ""},
      {"a site without address", R"([{"slug":"ann"},{"slug":"bob","site_url":"https://b/"}])", "ann",
       "ann\nhttps://b/", "ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit.SetControlValue(Settings::kWindow, "sites", "");
    toolkit.SetControlValue(Settings::kWindow, "sites", "a line from before");
    toolkit.SetControlValue(Settings::kWindow, "slug_id", c.current);
    const std::string account =
        std::string(R"({"user_name":"ann@example.com","password":"pw","response":{"user_account":{"email_address":"ann@example.com"},"korvo_accounts":)") +
        c.sites + "}}";
    std::string reply;
    ASSERT_TRUE(fromWorker(toolkit, [&] { reply = refresh(account); }));
    EXPECT_EQ(reply, "{}");
    EXPECT_EQ(field("korvo_user"), "ann@example.com");
    EXPECT_EQ(field("sites"), c.lines);
    EXPECT_EQ(field("slug_id"), c.chosen);
  }
}

}  // namespace
}  // namespace gf::test
