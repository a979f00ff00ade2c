// The application's dialogs and windows as a screen reader finds them:
// each shown by the core's own message (route_window), its widgets read
// through AT-SPI and compared with a table, and a screenshot kept.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <json/json.h>

#include "AppRun.h"
#include "AtspiTree.h"

namespace {

using namespace gf::test::app;
using namespace gf::test::atspi;
using namespace std::chrono_literals;

constexpr const char* kProgram = "gf-route-window";
constexpr const char* kChooser = "Choose the Export Folder";

class WindowsA11y : public AppRun {
 protected:
  // The window's widgets against the table, then a screenshot.
  void Check(const std::string& title, const std::vector<Expected>& table, const std::string& shot) {
    const std::vector<Node> nodes = waitForWindow(kProgram, title, table);
    expectWindow(nodes, table);
    Screenshot(shot);
  }
  static Node WaitFor(const std::string& window, const char* role, const char* name, bool sensitive) {
    return waitForNode(kProgram, window, role, name, sensitive);
  }
  void End() {
    app_->sendSignal(SIGTERM);
    ExpectCleanEnd();
  }
};

struct Case {
  const char* shot;
  std::vector<std::string> messages;
  const char* title;
  std::vector<Expected> table;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.shot; }

std::vector<Case> WindowCases() {
  const std::string help = "https://127.0.0.1/help";
  return {
      {"save-panel", {"26000", "26100", "{}"}, "Save Project",
       {{"push button", "Cancel"}, {"push button", "Save"}}},
      {"open-panel", {"28000", "28106", "{}"}, "Open Project",
       {{"push button", "Cancel"}, {"push button", "Open", true, false}}},
      {"needs-saving", {"26000", "26105", "{}"}, "Glintforge",
       {{"label", "Your button needs to be saved!"},
        {"label", "Please save your button before exporting/publishing."},
        {"push button", "Cancel"},
        {"push button", "Save..."}}},
      {"auto-save", {"26000", "26107", "{}"}, "Glintforge",
       {{"label", "The project has unsaved changes"},
        {"check box", "Always save without asking"},
        {"push button", "Cancel"},
        {"push button", "Save"}}},
      {"revert", {"26000", "26108", "{}"}, "Glintforge",
       {{"label", "Revert to saved file"}, {"push button", "Cancel"}, {"push button", "Revert"}}},
      {"alert-with-help",
       {"17000", "17100",
        "{\"message\":\"The upload failed.\",\"okButton\":\"OK\",\"helpButton\":\"Help\",\"helpURL\":\"" +
            help + "\"}"},
       "Glintforge",
       {{"label", "The upload failed."}, {"push button", "Help"}, {"push button", "OK"}}},
      {"help-with-headline",
       {"31000", "31100",
        "{\"bold_message\":\"Publishing\",\"message\":\"Your site was published.\",\"okButton\":\"OK\",\"helpText\":"
        "\"More about publishing\",\"helpURL\":\"" +
            help + "\"}"},
       "Help",
       {{"label", "Publishing"},
        {"label", "Your site was published."},
        {"link", "More about publishing"},
        {"push button", "OK"}}},
      {"help-without-headline",
       {"31000", "31100", "{\"bold_message\":\"\",\"message\":\"Your site was published.\",\"okButton\":\"OK\"}"},
       "Help",
       {{"label", "Your site was published."}, {"push button", "OK"}}},
      {"export-result",
       {"24000", "24104",
        "{\"contentMenu\":\"<ul class=\\\"gf-menu\\\"><li>Home</li></ul>\",\"path\":\"/tmp/Menu "
        "A_exported\"}"},
       "Export",
       {{"text", "Paste into the head of your page"},
        {"push button", "Copy Header"},
        {"text", "Paste where the menu goes"},
        {"push button", "Copy Menu"},
        {"label", "/tmp/Menu A_exported"},
        {"push button", "Open Folder"},
        {"push button", "Help"}}},
      {"export-help", {"24000", "24103", "{}"}, "Export Help", {{"push button", "Close"}}},
  };
}

// One window a test, each from a fresh start (ten starts in one test
// outran its deadline on a busy machine).
class EachWindow : public WindowsA11y, public ::testing::WithParamInterface<Case> {};

TEST_P(EachWindow, HoldsItsWidgetsShownAndApart) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  const Case& c = GetParam();
  ASSERT_TRUE(RouteWindow(c.messages)) << app_->err();
  Check(c.title, c.table, c.shot);
  End();
}

INSTANTIATE_TEST_SUITE_P(WindowsA11y, EachWindow, ::testing::ValuesIn(WindowCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.shot;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The export success window: its folder and buttons, and where it stands:
// centred on the main window.
TEST_F(WindowsA11y, TheExportSuccessWindowStandsCentredOnTheMainWindow) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  const std::string folder = (root_ / "Menu A_exported").string();
  ASSERT_TRUE(RouteWindow({"24000", "success", folder})) << app_->err();
  const std::vector<Expected> table = {
      {"label", folder}, {"push button", "Open Folder"}, {"push button", "Help"}};
  const std::vector<Node> nodes = waitForWindow(kProgram, "Export Finished", table);
  expectWindow(nodes, table);
  Screenshot("export-success");
  const std::vector<Node> main = windowTree(kProgram, "Glintforge - ", true);  // titled by the core
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(nodes.empty());
  const AtspiRect& outer = main.front().box;
  const AtspiRect& inner = nodes.front().box;
  EXPECT_NEAR(outer.x + outer.width / 2, inner.x + inner.width / 2, 2) << describe(main) << describe(nodes);
  EXPECT_NEAR(outer.y + outer.height / 2, inner.y + inner.height / 2, 2) << describe(main) << describe(nodes);

  // Help shows the export help over it.
  clickOn(WaitFor("Export Finished", "push button", "Help", true));
  WaitFor("Export Help", "push button", "Close", true);
  End();
}

// The export chooser, then the question over it once the chosen folder
// holds an earlier export: Cancel leaves the chooser as it was, OK closes
// both.
TEST_F(WindowsA11y, TheOverwriteQuestionStandsOverTheExportChooser) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  // A new project's layout is "new_button"; the home folder holds its
  // earlier export.
  fs::create_directories(root_ / "new_button_exported");
  ASSERT_TRUE(RouteWindow({"24000", "24102", "{}"})) << app_->err();
  // The chooser opens in a folder (the home folder, where the user's
  // folders name no documents folder): Export takes it at once.
  const std::vector<Expected> chooser = {{"push button", "Cancel"}, {"push button", "Export"}};
  expectWindow(waitForWindow(kProgram, kChooser, chooser), chooser);
  Screenshot("export-chooser");

  // The home folder from the chooser's places, then Export.
  clickOn(WaitFor(kChooser, "label", "Home", true));
  clickOn(WaitFor(kChooser, "push button", "Export", true));
  const std::vector<Expected> question = {{"label", "Do you want to overwrite existing files?"},
                                          {"label", "Any changes made to a previous export will be lost"},
                                          {"push button", "Cancel"},
                                          {"push button", "OK"}};
  const std::vector<Node> asked = waitForWindow(kProgram, "Glintforge", question);
  expectWindow(asked, question);
  Screenshot("export-overwrite-question");

  // Cancel: the question goes, the chooser stays.
  Xdotool({"key", "Escape"});
  std::size_t windows = 0;
  const auto windowsNow = [&windows](std::size_t wanted) {
    return WaitUntil([&] {
      return (windows = windowTrees(kProgram, "Glintforge").size() + windowTrees(kProgram, kChooser).size()) ==
             wanted;
    });
  };
  windowsNow(1);
  EXPECT_EQ(1u, windows);
  EXPECT_EQ(1u, windowTrees(kProgram, kChooser).size());
  // Still in the folder it was in: Export takes it again.
  const std::vector<Expected> stillThere = {{"push button", "Cancel"}, {"push button", "Export"}};
  expectWindow(waitForWindow(kProgram, kChooser, stillThere), stillThere);

  // OK: both go.
  clickOn(WaitFor(kChooser, "push button", "Export", true));
  expectWindow(waitForWindow(kProgram, "Glintforge", question), question);
  Xdotool({"key", "Return"});
  windowsNow(0);
  EXPECT_EQ(0u, windows);
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 11109")) << Log();
  End();
}

// Copy Header and Copy Menu put exactly the window's code on the X
// clipboard, as another program reads it.
TEST_F(WindowsA11y, TheResultWindowsCopyButtonsFillTheClipboard) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  const std::string menu = "<ul class=\"gf-menu\"><li><a href=\"index.html\">Home é</a></li></ul>";
  Json::Value request(Json::objectValue);
  request["contentMenu"] = menu;
  request["path"] = (root_ / "Menu A_exported").string();
  ASSERT_TRUE(RouteWindow({"24000", "24104", Json::FastWriter().write(request)})) << app_->err();
  const auto clipboard = [](const std::string& expected) { return Clipboard(expected); };
  clickOn(WaitFor("Export", "push button", "Copy Header", true));
  EXPECT_EQ(
      "<!-- Start of the headers for Quillfern Glintforge -->\n"
      "<link rel='stylesheet' type='text/css' href ='new_button/stylesheets/button-style.css'>\n"
      "<!-- End of the headers for Quillfern Glintforge -->",
      clipboard("<!-- Start of the headers for Quillfern Glintforge -->\n"
                "<link rel='stylesheet' type='text/css' href ='new_button/stylesheets/button-style.css'>\n"
                "<!-- End of the headers for Quillfern Glintforge -->"));
  clickOn(WaitFor("Export", "push button", "Copy Menu", true));
  EXPECT_EQ(menu, clipboard(menu));
  End();
}

}  // namespace
