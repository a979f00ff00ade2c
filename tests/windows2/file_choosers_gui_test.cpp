// The save, export and picture choosers of the staged application as a
// new user meets them: where each opens, what its title says, a typed
// folder taken by Return, the export folder remembered from one export
// to the next, and each read through by a screen reader while it is open.
#include <fstream>
#include <string>

#include "FileChooser.h"
#include "StagedAppRun.h"

namespace {

using namespace gf::test::windows2;
using namespace std::chrono_literals;

const char* const kSave = "Save Project";
const char* const kExport = "Choose the Export Folder";
const char* const kResult = "Export";

class FileChoosersGui : public StagedAppRun {
 protected:
  // The user's folder settings name <home>/Docs as the documents folder.
  void SetUp() override {
    StagedAppRun::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(root_ / "Docs");
    std::ofstream((root_ / "config/user-dirs.dirs").string()) << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
  }
  // Every window of the program read through, as a screen reader does,
  // a few times over; the test's stderr rule catches what that provokes.
  static void ReadEveryWindow() {
    for (int pass = 0; pass < 3; ++pass) windowTrees(kProgram, "", true);
  }
  // The chooser's window closed, the main window's keys work again.
  void WaitChooserGone(const std::string& title) {
    EXPECT_TRUE(WaitUntil([&] { return !WindowShown(title); }, 30s)) << DescribeWindows();
  }
  // The export went on with this folder.
  bool ExportedTo(const fs::path& folder, std::size_t mark) const {
    return WaitForLog("eTypeMessage 11109 to Controller 11000 with message {\"path\":\"" + folder.string() +
                          "\"}",
                      mark) != std::string::npos;
  }
  void CloseResult() {
    Wait(kResult, "push button", "Help");
    Xdotool({"windowactivate", "--sync", VisibleWindow("^Export$", 20s)});
    Xdotool({"key", "Escape"});
    EXPECT_TRUE(WaitUntil([] { return !WindowShown(kResult); }));
  }
};

// A new project's save chooser opens in the documents folder, Save As of
// a saved one beside its file, a new project's after that where the last
// one was saved. The export chooser opens beside the project's file with
// Export enabled, takes a typed folder on Return, and opens there the next
// time. Each chooser is read through while it is open.
TEST_F(FileChoosersGui, ChoosersOpenWhereTheUserWorksAndExportRemembersItsFolder) {
  const fs::path docs = root_ / "Docs";
  const fs::path elsewhere = root_ / "elsewhere";
  const fs::path out = root_ / "out";
  fs::create_directories(elsewhere);
  fs::create_directories(out);
  Start();

  // A name alone goes into the folder the chooser opened in.
  ASSERT_TRUE(ChangeProject());
  PressKeys(mainWindow_, "ctrl+s");
  Wait(kSave, "push button", "Save");
  ReadEveryWindow();
  Screenshot("chooser-save-documents");
  ASSERT_TRUE(typeIntoFileChooser("first"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(docs / "first.gf"); }, 30s)) << Log();
  WaitChooserGone(kSave);

  std::size_t mark = Log().size();
  PressKeys(mainWindow_, "ctrl+e");
  // Enabled at once: the chooser shows a folder, not the recent files.
  Wait(kExport, "push button", "Export", true);
  ReadEveryWindow();
  Screenshot("chooser-export-project-folder");
  Press(kExport, "push button", "Export");
  EXPECT_TRUE(ExportedTo(docs, mark)) << Log().substr(mark);
  EXPECT_TRUE(WaitUntil([&] { return fs::is_directory(docs / "first_exported"); }, 30s));
  CloseResult();

  mark = Log().size();
  PressKeys(mainWindow_, "ctrl+e");
  Wait(kExport, "push button", "Export", true);
  ASSERT_TRUE(typeIntoFileChooser(out.string()));
  EXPECT_TRUE(ExportedTo(out, mark)) << Log().substr(mark);
  EXPECT_TRUE(WaitUntil([&] { return fs::is_directory(out / "first_exported"); }, 30s));
  CloseResult();

  // The last export's folder, not the project's: the question over the
  // chooser is about that folder's earlier export.
  mark = Log().size();
  PressKeys(mainWindow_, "ctrl+e");
  Press(kExport, "push button", "Export");
  Wait("Glintforge", "label", "Do you want to overwrite existing files?");
  ReadEveryWindow();
  Press("Glintforge", "push button", "OK");
  EXPECT_TRUE(ExportedTo(out, mark)) << Log().substr(mark);
  CloseResult();

  // Save As of the saved project: beside its file.
  ASSERT_TRUE(ChangeProject());
  PressKeys(mainWindow_, "ctrl+shift+s");
  Wait(kSave, "push button", "Save");
  ASSERT_TRUE(typeIntoFileChooser("second"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(docs / "second.gf"); }, 30s)) << Log();
  WaitChooserGone(kSave);

  // Saved elsewhere by its whole path; a new project then starts there.
  ASSERT_TRUE(ChangeProject());
  PressKeys(mainWindow_, "ctrl+shift+s");
  Wait(kSave, "push button", "Save");
  ASSERT_TRUE(typeIntoFileChooser((elsewhere / "third").string()));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(elsewhere / "third.gf"); }, 30s)) << Log();
  WaitChooserGone(kSave);
  PressKeys(mainWindow_, "ctrl+n");
  ASSERT_TRUE(WaitUntil([&] { return WindowShown("Glintforge - new_button", true); }, 30s)) << DescribeWindows();
  ASSERT_TRUE(ChangeProject());
  PressKeys(mainWindow_, "ctrl+s");
  Wait(kSave, "push button", "Save");
  ASSERT_TRUE(typeIntoFileChooser("fourth"));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(elsewhere / "fourth.gf"); }, 30s)) << Log();
  WaitChooserGone(kSave);

  // The page's picture chooser, read through too, then cancelled.
  Node upload;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& tree : windowTrees(kProgram, kMain, true, true))
      for (const Node& node : tree)
        if (node.role == "push button" && node.name == "Upload icon\u2026" && node.showing && node.sensitive) {
          upload = node;
          return true;
        }
    return false;
  })) << "no Upload icon\u2026 to press";
  clickOn(upload);
  ASSERT_TRUE(WaitUntil([] { return showsWindowOfRole("file chooser"); }, 30s)) << DescribeWindows();
  ReadEveryWindow();
  Screenshot("chooser-upload");
  Xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitUntil([] { return !showsWindowOfRole("file chooser"); }, 30s));
  End();
}

}  // namespace
