// The preferences and developer windows and the two browser menus of the
// staged application, read through AT-SPI, with the settings store read
// back by sqlite3 and the browsers' starts by their recorders.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "StagedAppRun.h"

namespace {

using namespace gf::test::windows2;
using namespace std::chrono_literals;

const char* const kPreferences = "Preferences";
const char* const kDevelop = "Develop";

class PreferencesWindowGui : public StagedAppRun {
 protected:
  // Opens a menu of the menu bar and chooses the item, by mouse.
  static void ChooseFrom(const char* menu, const char* item) {
    ASSERT_TRUE(OpenMenu(menu, "menu item", item)) << menu;
    Press(kMain, "menu item", item, true);
  }
  // Edit > Preferences… by its key: a click on the Edit menu under the
  // window manager leaves its items unshown to AT-SPI.
  void OpenPreferences() {
    Xdotool({"windowactivate", "--sync", mainWindow_});
    Xdotool({"key", "ctrl+comma"});
  }
  // Clicks the menu until the entry shows (the page may take the focus
  // back while it starts up and close a menu just opened).
  static bool OpenMenu(const char* menu, const char* role, const char* entry) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      clickOn(Wait(kMain, "menu", menu, true, true));
      const bool shown = WaitUntil([&] {
        const std::vector<Node> tree = windowTree(kProgram, kMain, true);
        const Node* node = named(tree, role, entry);
        return node != nullptr && node->showing;
      }, 5s);
      if (shown) return true;
      Xdotool({"key", "Escape"});
    }
    return false;
  }
  // No web browser for the program to find: each entry that handles web
  // addresses, the test's own and the system's, is hidden by an entry of
  // the same name in the test's data folder.
  void HideBrowsers() const {
    const fs::path apps = root_ / "data/applications";
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(apps))
      if (entry.path().extension() == ".desktop") names.push_back(entry.path().filename().string());
    for (const char* shared : {"/usr/share/applications", "/usr/local/share/applications"}) {
      if (!fs::is_directory(shared)) continue;
      for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(shared)))
        if (entry.path().extension() == ".desktop" &&
            gf::test::ReadFileBytes(entry.path().string()).find("x-scheme-handler/https") != std::string::npos)
          names.push_back(entry.path().filename().string());
    }
    for (const std::string& name : names)
      std::ofstream((apps / name).string(), std::ios::trunc)
          << "[Desktop Entry]\nType=Application\nName=Hidden\nExec=true\nHidden=true\n";
    const auto cache = gf::test::runProgram({"/usr/bin/update-desktop-database", apps.string()}, {}, 30s);
    ASSERT_EQ(0, cache.exitCode) << cache.err;
  }
  std::string Stored(const std::string& name) const {
    return Sql("SELECT ESValue FROM TExtraSettings WHERE ESName = '" + name + "';");
  }
  // The stored value once it is what the test looks for, else the last one
  // read: the resign writes it after the dispatch line the test waits for,
  // and it may be logged off by then.
  std::string StoredWhen(const std::string& name,
                         const std::function<bool(const std::string&)>& holds) const {
    std::string value;
    WaitUntil([&] {
      value = Stored(name);
      return holds(value);
    });
    return value;
  }
  std::string StoredOnce(const std::string& name, const std::string& expected) const {
    return StoredWhen(name, [&](const std::string& value) { return value == expected; });
  }
  // Gives the keyboard to the main window, so the other one resigns.
  void LeaveFor(const std::string& window) {
    const std::size_t mark = Log().size();
    Xdotool({"windowactivate", "--sync", mainWindow_});
    ASSERT_NE(std::string::npos, WaitForLog("eTypeMessage 21102", mark)) << window << Log().substr(mark);
  }
  // The item a pop-up shows chosen.
  static std::string Chosen(const std::string& title, const std::string& popup) {
    const Held found = findInWindows(kProgram, title, false, "combo box", popup);
    if (!found) return {};
    AtspiSelection* selection = atspi_accessible_get_selection_iface(found.get());
    if (selection == nullptr) return {};
    const Held item(atspi_selection_get_selected_child(selection, 0, nullptr));
    g_object_unref(selection);
    return item ? text(atspi_accessible_get_name(item.get(), nullptr)) : std::string();
  }
  // The menu items among the names, in the order the tree holds them.
  static std::vector<std::string> ItemsAmong(const std::vector<Node>& nodes,
                                             const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const Node& node : nodes)
      if (node.role == "menu item" && node.showing &&
          std::find(names.begin(), names.end(), node.name) != names.end())
        found.push_back(node.name);
    return found;
  }
};

// The preferences window: its widgets, the log box and the save-question
// box stored when the window resigns (a ticked log box stores info level,
// whatever finer level was there), the restart notice after the first
// click only, and Open the log file handing the log to the default
// application.
TEST_F(PreferencesWindowGui, TheBoxesAreStoredWhenTheWindowResigns) {
  Start();
  End();
  // A finer level than the window knows.
  ASSERT_EQ("", StoreSetting("LOG_LEVEL", 19205));
  Start();
  OpenPreferences();
  CheckWindow(kPreferences,
              {{"check box", "Write a log file"},
               {"push button", "Open the log file"},
               {"check box", "Ask to save before publishing"}},
              "preferences");
  LeaveFor(kPreferences);
  EXPECT_EQ("19204\n", StoredOnce("LOG_LEVEL", "19204\n")) << "a ticked box stores info level";

  // Unticked: off; the notice comes after the first click only.
  Press(kPreferences, "check box", "Write a log file");
  Press("Glintforge", "push button", "OK");
  const std::string saveQuestion = Stored("SHOW_PUBLISH_SAVE_ALERT");
  Press(kPreferences, "check box", "Ask to save before publishing");
  LeaveFor(kPreferences);
  EXPECT_EQ("19200\n", StoredOnce("LOG_LEVEL", "19200\n"));
  EXPECT_NE(saveQuestion, StoredWhen("SHOW_PUBLISH_SAVE_ALERT",
                                     [&](const std::string& value) { return value != saveQuestion; }));

  OpenPreferences();
  Press(kPreferences, "check box", "Write a log file");
  EXPECT_TRUE(GoneFrom("Glintforge", "push button", "OK", 3s)) << "the notice came twice";
  Press(kPreferences, "push button", "Open the log file");
  EXPECT_TRUE(WaitUntil([&] { return BrowserStarts("gf-browser-a").find("gflog.txt") != std::string::npos; }))
      << BrowserStarts("gf-browser-a");
  LeaveFor(kPreferences);
  EXPECT_EQ("19204\n", StoredOnce("LOG_LEVEL", "19204\n"));
  End();
}

// The developer window shows the stored level, a level chosen there
// applies at once without being stored, and its two test buttons write
// their lines to the log in order.
TEST_F(PreferencesWindowGui, TheDeveloperWindowLogsItsTestLinesInOrder) {
  Start();
  End();
  ASSERT_EQ("", StoreSetting("LOG_LEVEL", 19202));
  Start();
  ChooseFrom("Help", "Developer Tools…");
  CheckWindow(kDevelop,
              {{"combo box", "Log level"},
               {"push button", "Log Test Messages"},
               {"push button", "List Folder in Log"}},
              "develop");
  EXPECT_TRUE(WaitUntil([] { return Chosen(kDevelop, "Log level") == "Error"; }))
      << Chosen(kDevelop, "Log level");
  Press(kDevelop, "combo box", "Log level");
  Press(kDevelop, "menu item", "Debug");
  EXPECT_TRUE(WaitUntil([] { return Chosen(kDevelop, "Log level") == "Debug"; }))
      << Chosen(kDevelop, "Log level");
  const std::size_t mark = Log().size();
  Press(kDevelop, "push button", "Log Test Messages");
  std::size_t at = mark;
  for (const char* line : {"Test Fatal Error Level Message", "Test Error Level Message",
                           "Test Warning Level Message", "Test Info Level Message",
                           "Test Debug Level Message"}) {
    const std::size_t next = WaitForLog(line, at, 10s);
    EXPECT_NE(std::string::npos, next) << line << "\n" << Log().substr(mark);
    if (next != std::string::npos) at = next;
  }
  EXPECT_EQ("19202\n", Stored("LOG_LEVEL")) << "the developer's level is not stored";

  const std::string folder = std::string(GF_SHARE_DIR) + "/draggable_snippets";
  Press(kDevelop, "push button", "List Folder in Log");
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder))) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::string::npos, WaitForLog(name, at, 10s)) << name;
  }
  End();
}

// Both browser menus list the installed browsers last found first, a twin
// name made unique, nothing that does not show web pages; each item
// opens its own browser on the preview.
TEST_F(PreferencesWindowGui, BothBrowserMenusListTheBrowsersAndOpenTheChosenOne) {
  Start();
  const std::vector<std::string> names = {"Browser A", "Browser B", "Browser C", "Twin", "Twin (2)",
                                          "Not A Browser"};
  const std::vector<std::string> expected = {"Twin (2)", "Twin", "Browser C", "Browser B", "Browser A"};

  // The View menu's Preview in waits for the editor page to set itself up.
  ASSERT_NE(std::string::npos, WaitForLog(kPageReady)) << Log();
  ASSERT_TRUE(OpenMenu("View", "menu", "Preview in"));
  Press(kMain, "menu", "Preview in", true);
  Wait(kMain, "menu item", "Browser A", true, true);
  EXPECT_EQ(expected, ItemsAmong(windowTree(kProgram, kMain, true), names));
  Screenshot("menu-preview-in");
  const Held item = findInWindows(kProgram, kMain, true, "menu item", "Browser A");
  ASSERT_TRUE(item);
  EXPECT_EQ("0.0.0", text(atspi_accessible_get_description(item.get(), nullptr)));
  Press(kMain, "menu item", "Twin", true);
  EXPECT_TRUE(WaitUntil([&] { return BrowserStarts("gf-browser-twin1").find("preview") != std::string::npos; }))
      << BrowserStarts("gf-browser-twin1");
  EXPECT_EQ("", BrowserStarts("gf-browser-twin2"));

  Press(kMain, "toggle button", "Preview in", true);
  std::vector<std::string> popup;
  WaitUntil([&] {
    popup.clear();
    for (const auto& tree : windowTrees(kProgram, "", true)) {
      std::vector<std::string> shown = ItemsAmong(tree, names);
      if (shown.size() > popup.size()) popup = shown;
    }
    return popup == expected;
  });
  EXPECT_EQ(expected, popup);
  Screenshot("popup-preview-in");
  Xdotool({"key", "Escape"});
  Press(kMain, "toggle button", "Preview in", true);
  for (const auto& tree : windowTrees(kProgram, "", true))
    if (const Node* b = named(tree, "menu item", "Browser B"); b != nullptr && b->showing) clickOn(*b);
  EXPECT_TRUE(WaitUntil([&] { return BrowserStarts("gf-browser-b").find("preview") != std::string::npos; }))
      << BrowserStarts("gf-browser-b");
  End();
}

// With no web browser installed the toolbar's pop-up and the View menu's
// Preview in each hold one disabled item that says so, instead of opening
// empty.
TEST_F(PreferencesWindowGui, WithoutABrowserBothMenusSaySoInADisabledItem) {
  const std::string none = "No web browser was found";
  HideBrowsers();
  Start();
  ASSERT_NE(std::string::npos, WaitForLog(kPageReady)) << Log();
  Press(kMain, "toggle button", "Preview in", true);
  Wait("", "menu item", none, false, true);
  Screenshot("popup-preview-in-no-browser");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(OpenMenu("View", "menu", "Preview in"));
  Press(kMain, "menu", "Preview in", true);
  Wait(kMain, "menu item", none, false, true);
  Screenshot("menu-preview-in-no-browser");
  Xdotool({"key", "Escape"});
  Xdotool({"key", "Escape"});
  End();
}

}  // namespace
