#include <map>
#include <string>
#include <vector>

#include "AppRun.h"
#include "AtspiTree.h"
#include "FileChooser.h"

namespace {

using namespace gf::test::app;
using namespace gf::test::atspi;
using namespace std::chrono_literals;

class AppA11y : public AppRun {};

// The main window as a screen reader finds it: the menu bar's menus and
// the toolbar's buttons, shown, enabled as they should be, inside the
// window and none over another.
TEST_F(AppA11y, TheMainWindowsMenusAndButtonsAreThereAndApart) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  ASSERT_FALSE(MainWindow().empty());
  const std::vector<Expected> table = {
      {"menu", "File"},
      {"menu", "Edit"},
      {"menu", "View"},
      {"menu", "Window"},
      {"menu", "Help"},
      {"push button", "Save", true, false},
      {"push button", "Revert to Saved", true, false},  // no saved file yet
      {"push button", "Publish"},
      {"push button", "Settings"},
      {"push button", "Preview"},
      {"toggle button", "Preview in"},
  };
  const std::vector<Node> nodes = waitForWindow("glintforge", "Glintforge - ", table, true);
  ASSERT_FALSE(nodes.empty()) << "no accessible main window";
  EXPECT_EQ("frame", nodes.front().role);
  expectWindow(nodes, table);
  // The page's tabs are the way to Elements, Design and Theme; the header
  // bar does not repeat them.
  for (const char* tab : {"Elements", "Design", "Theme"})
    EXPECT_EQ(nullptr, named(nodes, "push button", tab)) << tab;
  // The whole file name shows in the title at the default width, beside
  // the program's name.
  const std::string window = MainWindow();
  const std::string title = WindowName(window);
  ASSERT_NE(std::string::npos, title.find(" - ")) << title;
  EXPECT_NE(nullptr, named(nodes, "label", title.substr(0, title.find(" - ") + 3))) << describe(nodes);
  const Node* label = named(nodes, "label", title.substr(title.find(" - ") + 3));
  ASSERT_NE(nullptr, label) << describe(nodes);
  EXPECT_TRUE(label->showing);
  // The window narrows to what it needs: the header bar's buttons and room
  // for a project's name beside them.
  const std::string hints =
      gf::test::runProgram({"/usr/bin/xprop", "-id", window, "WM_NORMAL_HINTS"}, {}, 10s).out;
  const auto least = hints.find("minimum size: ");
  ASSERT_NE(std::string::npos, least) << hints;
  EXPECT_LE(std::stoi(hints.substr(least + 14)), 900) << hints;
  Screenshot("main-window");
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// The ask-for-save alert: its three buttons in a row, the default one
// (Save...) rightmost, all inside the alert and apart.
TEST_F(AppA11y, TheAskForSaveAlertPutsItsDefaultButtonRightmost) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(MakeChanges(window)) << Log();
  const std::size_t mark = Log().size();
  Xdotool({"key", "--window", window, "ctrl+q"});
  ASSERT_NE(std::string::npos, WaitForLog("eTypeMessage 26103", mark)) << Log().substr(mark);

  std::vector<Node> alert;
  // The alert is a window of its own, named as the application.
  WaitUntil([&] {
    alert = windowTree("glintforge", "Glintforge", false);
    return named(alert, "push button", "Save...") != nullptr;
  });
  ASSERT_FALSE(alert.empty()) << "no accessible alert";
  std::vector<Node> buttons;
  for (const char* name : {"Cancel", "Don't Save", "Save..."}) {
    const Node* button = nullptr;
    for (const auto& node : alert)
      if (node.role == "push button" && node.name == name) button = &node;
    ASSERT_NE(nullptr, button) << name;
    EXPECT_TRUE(button->showing) << name;
    EXPECT_TRUE(button->sensitive) << name;
    buttons.push_back(*button);
  }
  EXPECT_LT(buttons[0].box.x, buttons[1].box.x);
  EXPECT_LT(buttons[1].box.x, buttons[2].box.x);
  for (std::size_t i = 1; i < buttons.size(); ++i)
    EXPECT_FALSE(overlap(buttons[i - 1].box, buttons[i].box));
  EXPECT_NE(nullptr, named(alert, "label", "Do you want to save the current project"));
  Screenshot("ask-for-save");
  Xdotool({"key", "Escape"});
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

// Each menu opened from the menu bar: its items shown, enabled by their
// rule (nothing unsaved yet; Revert, Publish and Settings never).
TEST_F(AppA11y, EachMenuOpensWithItsItemsEnabledByTheirRule) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  // Save As, Export, Apply Theme and Preview in wait for the editor page.
  ASSERT_NE(std::string::npos, WaitForLog(kPageReady)) << Log();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  struct Menu {
    const char* name;
    int x;  // where its title stands in the menu bar
    std::map<std::string, bool> items;
  };
  const Menu menus[] = {
      {"File", 23,
       {{"New", true}, {"Open…", true}, {"Save", false}, {"Save As…", true},
        {"Revert to Saved", false}, {"Export…", true}, {"Publish…", false},
        {"Settings…", false}, {"Quit", true}}},
      {"Edit", 64, {{"Undo", true}, {"Cut", true}, {"Delete", true}, {"Preferences…", true}}},
      {"View", 108, {{"Elements", true}, {"Apply Theme", true}, {"Preview in", true}}},
      {"Window", 166, {{"Minimise", true}, {"Zoom", true}, {"Maximise", true}, {"Close", true}}},
      {"Help", 224, {{"Quick Start Guide", true}, {"Getting Started", true}}},
  };
  // A click before the menu bar is drawn goes nowhere.
  waitForNode("glintforge", "Glintforge - ", "menu", "File", true, true);
  for (const Menu& menu : menus) {
    SCOPED_TRACE(menu.name);
    Xdotool({"windowfocus", "--sync", window});
    Xdotool(gf::test::clickAt(menu.x, 62));
    std::vector<Node> nodes;
    const auto firstShown = [&] {
      nodes = windowTree("glintforge", "Glintforge - ", true);
      const Node* first = named(nodes, "menu item", menu.items.begin()->first.c_str());
      return first != nullptr && first->showing;
    };
    WaitUntil(firstShown, 10s);
    for (const auto& [item, enabled] : menu.items) {
      const Node* node = named(nodes, "menu item", item.c_str());
      if (node == nullptr) node = named(nodes, "menu", item.c_str());  // a submenu's item
      ASSERT_NE(nullptr, node) << item;
      EXPECT_TRUE(node->showing) << item;
      EXPECT_EQ(enabled, node->sensitive) << item;
    }
    Screenshot(std::string("menu-") + menu.name);
    Xdotool({"key", "Escape"});
    // Closed before the next one opens.
    EXPECT_TRUE(WaitUntil([&] { return !firstShown(); }, 10s)) << "the menu stayed open";
  }
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

class AppExport : public AppRun {
 protected:
  static Node WaitFor(const std::string& title, const char* role, const char* name,
                      std::optional<bool> sensitive = true) {
    return waitForNode("glintforge", title, role, name, sensitive, true);
  }
};

// An export over an earlier one, as a user does it: File > Export…, the
// home folder, Export. The second time the question stands over the
// chooser: Cancel keeps the chooser in its folder, OK goes on with the
// export; Copy Header then puts exactly the header on the X clipboard.
TEST_F(AppExport, OverAnEarlierExportTheQuestionStandsOverTheChooser) {
  ASSERT_EQ(0, atspi_init() < 0 ? 1 : 0);
  Launch();
  ASSERT_NE(std::string::npos, WaitForLog(kReady)) << app_->err();
  // Export is enabled once the editor page has set itself up.
  ASSERT_NE(std::string::npos, WaitForLog(kPageReady)) << Log();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  const auto exportFromMenu = [&] {
    // A click before the menu bar is drawn goes nowhere.
    WaitFor("Glintforge - ", "menu", "File");
    Xdotool({"windowfocus", "--sync", window});
    Xdotool(gf::test::clickAt(23, 62));
    clickOn(WaitFor("Glintforge - ", "menu item", "Export…"));
  };
  // The windows shown before the chooser's Export: a question after it is
  // the one new window.
  std::set<std::string> before;
  const auto chooseHome = [&] {
    // The chooser, not the save panel before it (both show Home). Its
    // Export waits for a folder only until the chooser has read one, which
    // a busy machine may do before the chooser is first looked at.
    WaitFor("Choose the Export Folder", "push button", "Export", std::nullopt);
    clickOn(WaitFor("Choose the Export Folder", "label", "Home"));
    const Node exportButton = WaitFor("Choose the Export Folder", "push button", "Export");
    before = VisibleWindows();
    clickOn(exportButton);
  };
  exportFromMenu();
  // A new project is saved first. Keys go to the panel once it has the
  // keyboard, however slowly it came.
  const Node saveFirst = WaitFor("Glintforge", "push button", "Save...");
  before = VisibleWindows();
  clickOn(saveFirst);
  WaitFor("Save Project", "push button", "Save");
  ASSERT_FALSE(FocusNewWindow(before).empty()) << "the save panel never took the keyboard";
  ASSERT_TRUE(typeIntoFileChooser((root_ / "Menu").string()));
  chooseHome();
  clickOn(WaitFor("Export", "push button", "Help"));  // the first export's result
  WaitFor("Export Help", "push button", "Close");
  Screenshot("app-export-help");
  clickOn(WaitFor("Export Help", "push button", "Close"));
  // Without a window manager the result window opens over the menu bar.
  Xdotool({"windowmove", "--sync", VisibleWindow("^Export$", 20s), "600", "500"});
  // The rest builds on the first export: a failure above ends the test
  // with the application's log rather than a wait for each later step.
  ASSERT_FALSE(HasFailure()) << Log();

  exportFromMenu();
  chooseHome();
  WaitFor("Glintforge", "label", "Do you want to overwrite existing files?");
  Screenshot("app-export-question");
  std::size_t mark = Log().size();
  ASSERT_FALSE(FocusNewWindow(before).empty()) << "the question never took the keyboard";
  Xdotool({"key", "Escape"});
  // The chooser stays, in the folder it was in.
  const Node again = WaitFor("Choose the Export Folder", "push button", "Export");
  EXPECT_EQ(std::string::npos, Log().find("eTypeMessage 11109", mark));
  before = VisibleWindows();
  clickOn(again);
  WaitFor("Glintforge", "label", "Do you want to overwrite existing files?");
  mark = Log().size();
  ASSERT_FALSE(FocusNewWindow(before).empty()) << "the question never took the keyboard";
  Xdotool({"key", "Return"});
  EXPECT_NE(std::string::npos, WaitForLog("eTypeMessage 11109", mark)) << Log().substr(mark);
  clickOn(WaitFor("Export", "push button", "Copy Header"));
  // The layout takes the saved project's name.
  const std::string header =
      "<!-- Start of the headers for Quillfern Glintforge -->\n"
      "<link rel='stylesheet' type='text/css' href ='Menu/stylesheets/button-style.css'>\n"
      "<!-- End of the headers for Quillfern Glintforge -->";
  EXPECT_EQ(header, Clipboard(header));
  Screenshot("app-export-result");
  app_->sendSignal(SIGTERM);
  ExpectCleanEnd();
}

}  // namespace
