// The project settings window of the staged application: its three
// panels, the Korvo login against a test server instance, and the site
// list as the account's sites fill it.
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "StagedAppRun.h"

namespace {

using namespace gf::test::windows2;
using namespace std::chrono_literals;

const char* const kSettingsPassword = "Pw 7!quiet";
const char* const kLoginFailed =
    "Please check that you've entered the correct information and try logging in again, or go to "
    "the Quillfern website to manage your account details.";

class SettingsWindowGui : public StagedAppRun {
 protected:
  static std::string Describe(const std::vector<ListRow>& rows) {
    std::string lines;
    for (const auto& row : rows) lines += row.text + (row.selected ? " (selected)\n" : "\n");
    return lines;
  }
};

// General, the login form and, after a wrong and then the right password,
// the logged-in panel: each panel's widgets against its table, the
// window's title following the panel, and the form left as it was by the
// refused login.
TEST_F(SettingsWindowGui, PanelsFollowTheLoginAndAWrongPasswordLeavesTheForm) {
  const std::string email = "panels@x.org";
  StartKorvo(email, kSettingsPassword, {{7, "mysite"}, {8, "other"}});
  Start();
  Press(kMain, "push button", "Settings", true);
  CheckWindow("General",
              {{"text", "Layout name"}, {"toggle button", "General"}, {"toggle button", "Publish"}},
              "settings-general");
  EXPECT_FALSE(WindowShown("Publish"));

  Press("General", "toggle button", "Publish");
  CheckWindow("Publish",
              {{"text", "Korvo e-mail"},
               {"password text", "Korvo password"},
               {"check box", "Remember my Korvo login"},
               {"push button", "Log In", true, false},
               {"link", "See Korvo plans"}},
              "settings-publish-login");

  // Log In only once both fields hold text.
  TypeInto("Publish", "text", "Korvo e-mail", email);
  Wait("Publish", "push button", "Log In", false);
  TypeInto("Publish", "password text", "Korvo password", "wrong one");
  Press("Publish", "push button", "Log In");
  Wait("Glintforge", "label", kLoginFailed);
  Screenshot("settings-login-refused");
  Press("Glintforge", "push button", "OK");
  EXPECT_TRUE(GoneFrom("Glintforge", "label", kLoginFailed));
  // Still the form, as the user left it, Log In still there to use.
  Wait("Publish", "push button", "Log In", true);
  EXPECT_EQ(email, TextOf("Publish", "text", "Korvo e-mail"));
  // A hidden text reads as one mask character per character typed.
  const std::string masked = TextOf("Publish", "password text", "Korvo password");
  EXPECT_EQ(g_utf8_strlen(std::string("wrong one").c_str(), -1), g_utf8_strlen(masked.c_str(), -1));
  EXPECT_FALSE(WindowShown("Publish Logged In"));

  TypeInto("Publish", "password text", "Korvo password", kSettingsPassword);
  Press("Publish", "push button", "Log In");
  const std::vector<Node> panel = CheckWindow(
      "Publish Logged In",
      {{"label", email}, {"push button", "Change Account"}, {"table", "Sites"}},
      "settings-publish-logged-in");
  std::vector<ListRow> rows;
  EXPECT_TRUE(WaitUntil([&] { return (rows = Rows("Publish Logged In", "Sites")).size() == 2; }))
      << Describe(rows);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(SiteAddress("mysite"), rows[0].text);
  EXPECT_EQ(SiteAddress("other"), rows[1].text);
  EXPECT_FALSE(rows[0].selected || rows[1].selected) << "two sites and none chosen: no selection";

  // General keeps the panel for the next time Publish is chosen.
  Press("Publish Logged In", "toggle button", "General");
  Wait("General", "text", "Layout name");
  Press("General", "toggle button", "Publish");
  Wait("Publish Logged In", "push button", "Change Account");

  // Change Account goes back to the form with the e-mail kept.
  Press("Publish Logged In", "push button", "Change Account");
  Wait("Publish", "text", "Korvo e-mail");
  EXPECT_EQ(email, TextOf("Publish", "text", "Korvo e-mail"));
  End();
}

// The site list for accounts of none, one and two sites, and two sites of
// one slug: a lone site is chosen at once; of two sites of one slug the
// later row is the chosen one when the window is filled again.
TEST_F(SettingsWindowGui, TheSiteListSelectsALoneSiteAndTheLaterOfTwoEqualSlugs) {
  Json::Value config(Json::objectValue);
  const auto user = [&](const std::string& email, std::vector<int> accounts) {
    Json::Value entry(Json::objectValue);
    entry["email"] = email;
    entry["password"] = kSettingsPassword;
    entry["accounts"] = Json::Value(Json::arrayValue);
    for (int id : accounts) entry["accounts"].append(id);
    config["users"].append(entry);
  };
  const auto account = [&](int id, const std::string& slug) {
    Json::Value entry(Json::objectValue);
    entry["id"] = id;
    entry["slug"] = slug;
    config["accounts"].append(entry);
  };
  account(7, "alone");
  account(8, "first");
  account(9, "second");
  account(11, "twin");
  account(12, "twin");
  user("none@x.org", {});
  user("one@x.org", {7});
  user("two@x.org", {8, 9});
  user("dup@x.org", {11, 12});
  StartKorvo(config);
  Start();
  OpenPublishSettings();

  struct Case {
    const char* email;
    std::vector<std::string> slugs;
    std::vector<bool> selected;
  };
  const std::vector<Case> cases = {
      {"none@x.org", {}, {}},
      {"one@x.org", {"alone"}, {true}},
      {"two@x.org", {"first", "second"}, {false, false}},
      {"dup@x.org", {"twin", "twin"}, {false, false}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    if (!first) {
      Press("Publish Logged In", "push button", "Change Account");
      Wait("Publish", "push button", "Log In");
    }
    first = false;
    LogIn(c.email, kSettingsPassword);
    Wait("Publish Logged In", "label", c.email);
    std::vector<ListRow> rows;
    WaitUntil([&] { return (rows = Rows("Publish Logged In", "Sites")).size() == c.slugs.size(); }, 10s);
    ASSERT_EQ(c.slugs.size(), rows.size()) << Describe(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(SiteAddress(c.slugs[i]), rows[i].text) << i;
      EXPECT_EQ(c.selected[i], rows[i].selected) << i << "\n" << Describe(rows);
    }
  }

  // The first "twin" row chosen; leaving the window stores the slug, and
  // filling it again selects the later row of that slug.
  const std::size_t mark = Log().size();
  clickOn(Wait("Publish Logged In", "table cell", SiteAddress("twin")));
  Xdotool({"windowactivate", "--sync", mainWindow_});
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 18100", mark)) << Log().substr(mark);
  Press(kMain, "push button", "Settings", true);
  std::vector<ListRow> rows;
  EXPECT_TRUE(WaitUntil([&] {
    rows = Rows("Publish Logged In", "Sites");
    return rows.size() == 2 && rows[1].selected;
  }, 20s)) << Describe(rows);
  EXPECT_FALSE(!rows.empty() && rows[0].selected) << Describe(rows);
  End();
}

// A layout name that cannot name the exported folder and page is refused
// as the window loses the focus: the alert says what is wrong with the
// name, and the window shows the project's name again. A name with a
// blank, "#" and a non-ASCII letter is taken.
TEST_F(SettingsWindowGui, ALayoutNameThatCannotNameAFolderIsRefusedWithItsReason) {
  Start();
  Press(kMain, "push button", "Settings", true);
  Wait("General", "text", "Layout name");
  const std::string kept = TextOf("General", "text", "Layout name");
  ASSERT_FALSE(kept.empty());

  TypeInto("General", "text", "Layout name", "a/b");
  std::size_t mark = Log().size();
  Xdotool({"windowactivate", "--sync", mainWindow_});
  const std::string refused =
      "The layout name \u201ca/b\u201d cannot name the exported folder and page: it holds \"/\". The project "
      "keeps its name; choose another in the project settings.";
  Wait("Glintforge", "label", refused);
  Screenshot("settings-layout-name-refused");
  Press("Glintforge", "push button", "OK");
  EXPECT_TRUE(GoneFrom("Glintforge", "label", refused));
  EXPECT_NE(std::string::npos, WaitForLog("GF Log Error: GetSettings: The layout name", mark)) << Log().substr(mark);

  Press(kMain, "push button", "Settings", true);
  EXPECT_TRUE(WaitUntil([&] { return TextOf("General", "text", "Layout name") == kept; }))
      << TextOf("General", "text", "Layout name");

  const std::string taken = "Spring Menu #2 \u00fc";
  TypeInto("General", "text", "Layout name", taken);
  mark = Log().size();
  Xdotool({"windowactivate", "--sync", mainWindow_});
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 18100", mark)) << Log().substr(mark);
  Press(kMain, "push button", "Settings", true);
  EXPECT_TRUE(WaitUntil([&] { return TextOf("General", "text", "Layout name") == taken; }))
      << TextOf("General", "text", "Layout name");
  EXPECT_FALSE(WindowShown("Glintforge"));
  End();
}

// A double click on a site hides the window, which stores the chosen
// site (the publish road shows it going on with a waiting publish).
TEST_F(SettingsWindowGui, ADoubleClickOnASiteHidesTheWindow) {
  const std::string email = "double@x.org";
  StartKorvo(email, kSettingsPassword, {{7, "mysite"}, {8, "other"}});
  Start();
  OpenPublishSettings();
  LogIn(email, kSettingsPassword);
  const Node row = Wait("Publish Logged In", "table cell", SiteAddress("other"));
  const std::size_t mark = Log().size();
  Xdotool(gf::test::pointerTo(row.box.x + row.box.width / 2, row.box.y + row.box.height / 2));
  Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(WaitUntil([] { return !WindowShown("Publish Logged In"); })) << "the window stayed";
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 18100", mark)) << Log().substr(mark);
  // No publish waits on the window: nothing to continue.
  EXPECT_EQ(std::string::npos, Log().find("eTypeMessage 11109", mark));
  End();
}

// Reached from Publish > Continue the window opens centred on the main
// window at the size its largest panel needs, and keeps its frame as the
// panels switch, the logged-in one with its site list too. The layout name
// field has a caption a user sees, not only a screen reader.
TEST_F(SettingsWindowGui, TheWindowOpensCentredAndKeepsItsFrameAcrossPanels) {
  const std::string email = "frame@x.org";
  StartKorvo(email, kSettingsPassword, {{7, "mysite"}, {8, "other"}});
  Start();
  ASSERT_TRUE(SaveNewProject("Menu")) << Log();
  Press(kMain, "push button", "Publish", true);
  Press("Glintforge", "push button", "Continue");
  Wait("Publish", "push button", "Log In", false);
  const std::string window = VisibleWindow("^Publish$");
  ASSERT_FALSE(window.empty());
  std::optional<Frame> main = frameOf(mainWindow_);
  std::optional<Frame> opened;
  EXPECT_TRUE(WaitUntil([&] {
    main = frameOf(mainWindow_);
    opened = frameOf(window);
    return main && opened && centredOn(*main, *opened);
  }, 10s)) << opened.value_or(Frame{}) << " on " << main.value_or(Frame{});
  Screenshot("settings-opened-from-publish");

  Press("Publish", "toggle button", "General");
  Wait("General", "label", "Layout name");
  EXPECT_EQ(opened, frameOf(window));
  Screenshot("settings-general-captioned");

  Press("General", "toggle button", "Publish");
  LogIn(email, kSettingsPassword);
  Wait("Publish Logged In", "table cell", SiteAddress("other"));
  EXPECT_EQ(opened, frameOf(window));
  Press("Publish Logged In", "toggle button", "General");
  Wait("General", "label", "Layout name");
  EXPECT_EQ(opened, frameOf(window));
  End();
}

}  // namespace
