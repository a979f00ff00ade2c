#include "Models/ProjectFileName.h"
#include "SaveOpenFixture.h"
#include "Utils/StringUtils.h"

namespace gf::test {
namespace {

const std::string kLongStem(225, 'm');  // the longest layout name
const std::string kLongestFileName = std::string(252, 'm') + ".gf";  // 255 bytes

// The layout name a file name gives after a save and after an open, and
// whether a save under that name is refused.
TEST(ProjectFileName, SaveAndOpenGiveALayoutNameOrTheSaveIsRefused) {
  const struct {
    std::string file;
    std::string saved;
    std::string opened;
    bool refused;
  } cases[] = {
      {"Spring Menu.final.gf", "Spring Menu", "Spring Menu.final", false},
      {"a.b.gf", "a", "a.b", false},
      {"Menu.GF", "Menu", "Menu.GF", false},
      {"menu", "menu", "menu", false},
      {kLongStem + ".gf", kLongStem, kLongStem, false},
      // Nothing before the first ".": the open's name is taken, so the
      // file comes back under the name it was saved with.
      {".hidden.gf", ".hidden", ".hidden", false},
      {".a.b.gf", ".a.b", ".a.b", false},
      {".gf", "", "", true},
      {" .gf", " ", " ", true},
      {"..gf", ".", ".", true},
      {"...gf", "..", "..", true},
      {"a\nb.gf", "a\nb", "a\nb", true},
      // Its export folder's name would not fit a file name.
      {kLongestFileName, kLongestFileName.substr(0, 252), kLongestFileName.substr(0, 252), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ProjectFileName::LayoutNameOfSaved(c.file), c.saved);
    EXPECT_EQ(ProjectFileName::LayoutNameOfOpened(c.file), c.opened);
    EXPECT_EQ(ProjectFileName::SaveRefusal("/d/" + c.file).empty(), !c.refused);
  }
  // No file named: the write and the unpack say so themselves.
  for (const std::string path : {"", "/d/", "/d/.", "/d/.."}) {
    EXPECT_EQ(ProjectFileName::SaveRefusal(path), "") << path;
  }
  EXPECT_EQ(ProjectFileName::SaveRefusal("/d/ .gf"),
            StringUtils::layoutNameRefusal(" ") +
                " The project takes its layout name from the file name, so nothing was saved. "
                "Choose a file name that begins with the menu's name, such as \u201cMenu.gf\u201d.");
}

// A name the export would refuse is refused by Save As before the page is
// asked: nothing is written, the project keeps its name and file, the
// user is told why and the action ends.
TEST_F(SaveOpenTest, SaveAsRefusesAFileNameThatGivesNoUsableLayoutName) {
  session->EditProject(image);
  const std::string earlier = dir / "Earlier.gf";
  SaveAs(earlier);
  ASSERT_EQ(session->LayoutName(), "Earlier");
  const Json::Value recentBefore = RecentProjects();
  // The panel makes ".gf" into ".gf.gf"; a save in place or a caller of
  // the save may still send it.
  const struct {
    std::string name;
    bool panel;
  } cases[] = {{" .gf", true},
               {"..gf", true},
               {"a\nb.gf", true},
               {kLongestFileName, true},
               {".gf", false}};
  for (const auto& [name, panel] : cases) {
    SCOPED_TRACE(name);
    const std::string target = dir / name;
    const size_t mark = session->Mark();
    const size_t refused = RefusedQuits();
    if (panel)
      SaveAs(target);
    else
      session->Route(eInterfaceSaveActions, eMsgSaveActionsSaveProject,
                     JsonHelper::WriteMember("path", target));
    ASSERT_FALSE(AlertMessages().empty());
    EXPECT_EQ(AlertMessages().back(), ProjectFileName::SaveRefusal(target));
    EXPECT_TRUE(session->TextsOf(mark, eMsgWebBrowserSendMessage).empty());
    EXPECT_TRUE(session->TextsOf(mark, eMsgProjectSaveData).empty());
    EXPECT_TRUE(session->TextsOf(mark, eMsgProjectSetData).empty());
    EXPECT_TRUE(session->TextsOf(mark, eMsgPrefsSetLastSaveLocation).empty());
    EXPECT_EQ(RefusedQuits(), refused + 1);
    EXPECT_FALSE(exists(target));
    EXPECT_EQ(session->LayoutName(), "Earlier");
    EXPECT_EQ(session->ProjectPath(), earlier);
    EXPECT_EQ(RecentProjects(), recentBefore);
    EXPECT_EQ(LastTitle(), "Glintforge - Earlier.gf");
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
    EXPECT_TRUE(temporariesBeside(dir.path()).empty());
    session->Answer({Session::Button(0)});  // the alert
  }
}

// Names that work are saved and come back under the same layout name; a
// save onto the open file replaces it in place.
TEST_F(SaveOpenTest, SavedFileNamesComeBackUnderTheirLayoutName) {
  session->EditProject(image);
  const struct {
    std::string file;
    std::string saved;
    std::string opened;
  } cases[] = {
      {".hidden.gf", ".hidden", ".hidden"},
      {".gf.gf", ".gf", ".gf"},  // what the panel makes of ".gf"
      {"a.b.gf", "a", "a.b"},
      {"Menu.GF", "Menu", "Menu.GF"},
      {kLongStem + ".gf", kLongStem, kLongStem},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 20));
    const std::string target = dir / c.file;
    SaveAs(target);
    ASSERT_TRUE(exists(target));
    EXPECT_EQ(session->LayoutName(), c.saved);
    EXPECT_EQ(session->ProjectPath(), target);
    SaveAs(target);
    EXPECT_EQ(runProgram({"/usr/bin/unzip", "-tq", target}).exitCode, 0);
    EXPECT_TRUE(temporariesBeside(dir.path()).empty());
    OpenWithPanel(target);
    EXPECT_EQ(session->LayoutName(), c.opened);
    EXPECT_EQ(session->ProjectPath(), target);
  }
  EXPECT_TRUE(AlertMessages().empty());
}

// A project file whose name gives no usable layout name still opens: it
// holds the user's work. The name is taken as it comes; the settings
// window, the preview, the export and the publish say what is wrong with it.
TEST_F(SaveOpenTest, AFileWhoseNameGivesNoUsableLayoutNameStillOpens) {
  session->EditProject(image);
  const std::string earlier = dir / "Earlier.gf";
  SaveAs(earlier);
  const std::string project = readFile(earlier);
  for (const std::string& name : std::vector<std::string>{".gf", " .gf", "..gf", kLongestFileName}) {
    SCOPED_TRACE(name);
    const std::string file = dir / name;
    writeFile(file, project);
    OpenWithPanel(file);
    EXPECT_TRUE(AlertMessages().empty());
    EXPECT_EQ(session->LayoutName(), ProjectFileName::LayoutNameOfOpened(name));
    EXPECT_EQ(session->ProjectPath(), file);
  }
}

}  // namespace
}  // namespace gf::test
