#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsWindowRig.h"

namespace gf::test {
namespace {

const char* const kTwoSites =
    R"([{"slug":"ann","site_url":"https://ann.example/"},{"slug":"bob","site_url":"https://bob.example/"}])";

// What the window shows after a sequence of steps: its title, the page of
// its view stack and the toolbar item selected.
TEST(SettingsWindowPanels, TitlesPagesAndToolbarFollowTheSteps) {
  struct Case {
    std::vector<const char*> steps;
    const char* title;
    const char* page;
    const char* item;
  };
  const Case cases[] = {
      {{"show"}, "General", "general", "general"},
      {{"show", "publish"}, "Publish", "login", "publish"},
      {{"show", "publish", "account"}, "Publish Logged In", "account", "publish"},
      {{"show", "publish", "account", "account"}, "Publish Logged In", "account", "publish"},
      // While General shows, a login only records the panel for later.
      {{"show", "account"}, "General", "general", "general"},
      {{"show", "account", "publish"}, "Publish Logged In", "account", "publish"},
      {{"show", "publish", "account", "general", "publish"}, "Publish Logged In", "account", "publish"},
      {{"show", "publish", "account", "change"}, "Publish", "login", "publish"},
      {{"show", "publish", "account", "change", "general", "publish"}, "Publish", "login", "publish"},
      {{"show", "publish", "view 18202"}, "Publish", "login", "publish"},
      {{"show", "publish", "view 18200"}, "General", "general", "general"},
      {{"view 18201"}, "Publish", "login", "publish"},
      {{"show", "account", "view 18201"}, "Publish Logged In", "account", "publish"},
      // The Settings command shows the window on the view it last showed.
      {{"show", "publish", "show"}, "Publish", "login", "publish"},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const char* step : c.steps) name += std::string(step) + "; ";
    SCOPED_TRACE(name);
    SettingsWindowRig rig;
    for (const std::string step : c.steps) {
      if (step == "show") {
        rig.window.showWindow();
      } else if (step == "publish" || step == "general" || step == "change") {
        rig.click(step == "change" ? "change_account" : step.c_str());
      } else if (step == "account") {
        rig.account(kTwoSites);
      } else {
        rig.route(eInterfaceSettings, eMsgSettingsShowWindow, "{\"view\":" + step.substr(5) + "}");
      }
    }
    EXPECT_EQ(rig.title(), c.title);
    EXPECT_EQ(rig.field("view"), c.page);
    EXPECT_EQ(rig.field("toolbar"), c.item);
    EXPECT_TRUE(rig.toolkit.IsWindowVisible(SettingsDelegate::kWindow));
  }
}

// Until the window was first shown it holds nothing of the project: 18101
// replies null (storing it changes nothing), 18103 fills nothing but still
// replies its argument, and the login panel's operations do nothing.
TEST_F(SettingsWindowTest, BeforeTheWindowWasShownNothingIsFilledOrRead) {
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsGetSettingsUI), "null\n");
  const std::string request =
      R"({"layout_name":"Blue","user_email":"ann@example.com","user_pass":"pw","slug_id":"ann"})";
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsSetSettingsUI, request), request);
  account(kTwoSites);
  user(R"({"window":"settings","event":"action","control":"publish"},
          {"window":"settings","event":"action","control":"log_in"},
          {"window":"settings","event":"double","control":"sites","row":0})");
  EXPECT_EQ(controlChanges(toolkit), std::vector<std::string>{});
  EXPECT_TRUE(journalCalls(toolkit, "SetWindowTitle").empty());
  EXPECT_TRUE(journalCalls(toolkit, "HideWindow").empty());
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsGetSettingsUI), "null\n");

  window.showWindow();
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsSetSettingsUI, request), request);
  EXPECT_EQ(route(eInterfaceSettings, eMsgSettingsGetSettingsUI),
            "{\"layout_name\":\"Blue\",\"slug_id\":\"\",\"user_email\":\"ann@example.com\"}\n");
}

// Log In is enabled exactly when both fields hold text, whether the user
// typed them or the core filled them.
TEST_F(SettingsWindowTest, LogInIsEnabledExactlyWhenBothFieldsAreFilled) {
  window.showWindow();
  EXPECT_EQ(field("log_in"), "0") << "an empty form";
  struct Case {
    const char* email;
    const char* password;
    const char* enabled;
  };
  const Case cases[] = {{"ann@example.com", "pw", "1"},
                        {"", "pw", "0"},
                        {"ann@example.com", "", "0"},
                        {"", "", "0"},
                        {" ", "x", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    type("user_email", c.email);
    type("user_pass", c.password);
    EXPECT_EQ(field("log_in"), c.enabled) << "typed";
    // Typed to the other state first, so that only the fill can set it.
    const bool enabled = std::string(c.enabled) == "1";
    type("user_email", enabled ? "" : "x@example.com");
    type("user_pass", enabled ? "" : "x");
    fill(c.email, c.password, "");
    EXPECT_EQ(field("log_in"), c.enabled) << "filled";
  }
}

// The user's choice in the site list is the chosen site; a double click
// chooses and closes the window, which stores the settings.
TEST_F(SettingsWindowTest, TheSiteListChoosesTheSite) {
  window.showWindow();
  account(R"([{"slug":"ann","site_url":"https://a/"},{"slug":"bob","site_url":"https://b/"},{"slug":"carl","site_url":"https://c/"}])");
  EXPECT_EQ(chosenSite(), "");
  user(R"({"window":"settings","event":"select","control":"sites","row":2})");
  EXPECT_EQ(chosenSite(), "carl");
  user(R"({"window":"settings","event":"select","control":"sites","row":-1})");
  EXPECT_EQ(chosenSite(), "");
  user(R"({"window":"settings","event":"double","control":"sites","row":-1})");
  EXPECT_TRUE(journalCalls(toolkit, "HideWindow").empty()) << "no row, no choice";
  user(R"({"window":"settings","event":"double","control":"sites","row":1})");
  EXPECT_EQ(chosenSite(), "bob");
  ASSERT_EQ(journalCalls(toolkit, "HideWindow").size(), 1u);
  EXPECT_FALSE(toolkit.IsWindowVisible(SettingsDelegate::kWindow));
}

// Changing the account goes back to the login form with no site chosen.
TEST_F(SettingsWindowTest, ChangingTheAccountLeavesNoSiteChosen) {
  window.showWindow();
  click("publish");
  fill("ann@example.com", "pw", "");
  account(kTwoSites);
  user(R"({"window":"settings","event":"select","control":"sites","row":1})");
  ASSERT_EQ(chosenSite(), "bob");
  type("user_pass", "");
  click("change_account");
  EXPECT_EQ(selectedRow(), -1);
  EXPECT_EQ(chosenSite(), "");
  EXPECT_EQ(field("view"), "login");
  EXPECT_EQ(field("log_in"), "0") << "the password was emptied";
}

TEST_F(SettingsWindowTest, ThePlansLinkOpensThePlansPage) {
  window.showWindow();
  click("plans");
  const std::string address = KorvoLoginDelegate::kPlansAddress;
  EXPECT_EQ(address.rfind("https://", 0), 0u);
  EXPECT_EQ(sent.Lines(), std::vector<std::string>{"13101 " + JsonHelper::WriteMember("url", address)});
}

}  // namespace
}  // namespace gf::test
