#pragma once

// The application as a user runs it, in an installed tree of its own whose
// korvo/api-base names a fresh Korvo test server instance, under openbox,
// with recorder browsers installed in its private home.
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "KorvoService.h"
#include "Pointer.h"
#include "RigConfig.h"
#include "WindowManagerRun.h"

namespace gf::test::windows2 {

using namespace gf::test::wm;

// A browser installed in the test's home: its desktop entry starts a
// script that appends each argument it got to <home>/browsers/<id>.log.
struct FakeBrowser {
  std::string id;    // desktop id without ".desktop"
  std::string name;  // what the menus show
  bool html = true;  // declares text/html beside https
};

// One row of a list as a screen reader reads it.
struct ListRow {
  std::string text;
  bool selected = false;
};

class StagedAppRun : public WindowManagerRun {
 protected:
  static constexpr const char* kProgram = "glintforge";
  static constexpr const char* kMain = "Glintforge - ";

  void SetUp() override;
  void TearDown() override;

  // A fresh service instance named by the tree's api-base.
  void StartKorvo(const Json::Value& config);
  // The usual one: the user with the accounts given by id, each with its slug.
  void StartKorvo(const std::string& email, const std::string& password,
                  const std::vector<std::pair<int, std::string>>& sites);
  void LaunchStaged(const std::vector<std::string>& args = {});
  // Launched and its main window up; ended as the system ends it.
  void Start(const std::vector<std::string>& args = {});
  void End();

  // What sqlite3 prints for the query on the shared settings store.
  std::string Sql(const std::string& query) const;
  std::string SettingsStore() const;
  // Stores a number setting of the application as the program does, with
  // the application's id of the store's other settings; "" when it worked.
  std::string StoreSetting(const std::string& name, int value) const;
  // The arguments each start of the browser was given, one a line.
  std::string BrowserStarts(const std::string& id) const;
  // The address the service gives a site, as the site list shows it.
  std::string SiteAddress(const std::string& slug) const;
  // The address the service gives a site's published layout.
  std::string PageAddress(const std::string& slug, const std::string& layout) const;

  // The widget once it is shown (and as sensitive as asked) in a window
  // named so (prefix: whose name starts so).
  // Of widgets alike (an item in both browser menus) the shown one.
  static Node Wait(const std::string& title, const char* role, const std::string& name,
                   bool sensitive = true, bool prefix = false);
  static void Press(const std::string& title, const char* role, const std::string& name,
                    bool prefix = false) {
    clickOn(Wait(title, role, name, true, prefix));
  }
  // Clicks into the entry, selects what it holds and types over it.
  static void TypeInto(const std::string& title, const char* role, const std::string& name,
                       const std::string& text);
  // The text an entry (or a label) holds now; "" when it is not there.
  static std::string TextOf(const std::string& title, const char* role, const std::string& name);
  // The rows of a list: each cell's text and whether its row is selected.
  static std::vector<ListRow> Rows(const std::string& title, const std::string& list);
  // Whether no window of the program holds that widget shown within the time.
  static bool GoneFrom(const std::string& title, const char* role, const std::string& name,
                       std::chrono::seconds limit = 20s);
  // Whether a window of that title is shown.
  static bool WindowShown(const std::string& title, bool prefix = false);
  // Every window of the program: its name, labels and buttons, for a
  // failure's message.
  static std::string DescribeWindows();
  // The window's widgets against the table, then a screenshot of the screen.
  static std::vector<Node> CheckWindow(const std::string& title, const std::vector<Expected>& table,
                                       const std::string& shot, bool prefix = false);

  // Presses a palette button of the editor page; true once the project
  // has changes.
  bool ChangeProject() const;
  // Changes the new project and saves it as <home>/<name>.gf through the
  // save panel; true once the file is there.
  bool SaveNewProject(const std::string& name);
  // The toolbar's Settings, then the Publish item of the settings window.
  void OpenPublishSettings();
  // Types the credentials into the login form and presses Log In.
  void LogIn(const std::string& email, const std::string& password);

  RigConfig rig_ = RigConfig::load();
  std::unique_ptr<korvotest::KorvoService> korvo_;
  fs::path tree_;
  std::string mainWindow_;
};

}  // namespace gf::test::windows2
