#include "Platform/PanelRules.h"
#include "SaveOpenFixture.h"

namespace gf::test {
namespace {

TEST(PanelRules, ASavedNameEndsInTheRequiredExtension) {
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {
      {"/d/x", "/d/x.gf"},
      {"/d/x.gf", "/d/x.gf"},
      {"/d/X.GF", "/d/X.GF"},
      {"/d/x.Gf", "/d/x.Gf"},
      {"/d/x.gf.bak", "/d/x.gf.bak.gf"},
      {"/d/.gf", "/d/.gf.gf"},
      {"/d.gf/x", "/d.gf/x.gf"},
      {"/d/Menu é", "/d/Menu é.gf"},
      {"/d/x.", "/d/x..gf"},
      {"/d/..", "/d/.."},
      {"/d/", "/d/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.saved, platform::withRequiredType(c.chosen, {"gf"})) << c.chosen;
  EXPECT_EQ("/d/x", platform::withRequiredType("/d/x", {}));
}

// The panel adds the extension before anything is written; the file keeps
// the name byte for byte otherwise.
TEST_F(SaveOpenTest, TheSavePanelNamesProjectFilesWithTheirExtension) {
  session->EditProject(image);
  const std::string chosen = dir / "Menu é";
  session->Answer({Session::Button(0, chosen)});
  session->Route(eControllerApp, eMsgAppSaveAsProject);
  EXPECT_TRUE(exists(chosen + ".gf"));
  EXPECT_FALSE(exists(chosen));
  const auto panel = session->Journal("ShowDialog").back();
  EXPECT_EQ(panel["file_types"][0], "gf");
  EXPECT_EQ(panel["mime_types"][0], "application/x-glintforge");
}

// A path that is not UTF-8 would reach the core with replacement
// characters: it is refused with an alert, as a cancelled panel.
TEST_F(SaveOpenTest, APathThatIsNotUtf8IsRefusedAsCancelled) {
  const std::string latin1 = dir / "Men\xFC.gf";
  for (const int message : {eMsgAppSaveAsProject, eMsgAppOpenProject}) {
    SCOPED_TRACE(message);
    const size_t mark = session->Mark();
    session->ScriptText(R"({"dialogs":[{"button":0,"path":")" + latin1 + R"("},{"button":0}]})");
    session->Route(eControllerApp, message);
    const auto alert = session->Journal("ShowDialog").back();
    EXPECT_EQ(alert["kind"], "alert");
    EXPECT_EQ(alert["message"], "This file name cannot be used");
    const auto trail = session->Trail(mark);
    EXPECT_TRUE(contains(trail, id(11000, 11108)));
    EXPECT_FALSE(contains(trail, id(26000, 26102)));
    EXPECT_FALSE(contains(trail, id(28000, 28103)));
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
  }
  EXPECT_FALSE(exists(latin1));
}

}  // namespace
}  // namespace gf::test
