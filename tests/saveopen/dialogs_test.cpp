/*
 * Drives the save, publish and revert dialogs through a running session and checks their texts,
 * the messages each button leads to and the state left behind. Answers are queued before the
 * message that needs them is routed; the journal and the message trail are read afterwards. Both
 * records grow over a session, so the tests note a mark or a count first and judge what came after
 * it. The table tests run their rows in one session, so a row starts from the file and settings
 * the previous one left, and reordering rows can change the results.
 */
#include <sys/stat.h>

#include "SaveOpenFixture.h"

namespace gf::test {
namespace {

// Gives 0 when stat fails, so two looks at a missing file compare as equal. A changed number means
// the name now leads to another file, even if the content is the same.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Puts a bar after each item, the last one included: "Save" and "Cancel" become "Save|Cancel|",
// and an empty list becomes an empty string. This is why the expected alert texts end in a bar.
std::string text(const Json::Value& list) {
  std::string joined;
  for (const auto& item : list) joined += item.asString() + "|";
  return joined;
}

// Each dialog's texts, and what each of its buttons sends. The project is
// saved before, so "Save..." saves in place without another dialog.
TEST_F(SaveOpenTest, DialogsShowTheirTextsAndEndTheActionAsTheirButtonsSay) {
  session->EditProject(image);
  SaveAs(dir / "menu.gf");

  const std::string askForSave =
      "alert|Do you want to save the current project|"
      "Changes to the project will be lost if you don't save|Save...|Don't Save|Cancel|";
  // The panel has neither message nor informative text, which leaves three bars in a row after the
  // kind; then come the file type with its own bar and the proposed name.
  const std::string savePanel = "save|||gf|new_button";
  const std::string needsSaving =
      "alert|Your button needs to be saved!|"
      "Please save your button before exporting/publishing.|Save...|Cancel|";
  const std::string autoSave =
      "alert|The project has unsaved changes|"
      "They are saved to the project's file before it is published or exported.|Save|Cancel|";
  const std::string revert =
      "alert|Revert to saved file|This will revert the form back to its last saved state. "
      "Are you sure you want to do this?|Revert|Cancel|";
  struct Case {
    int message;
    // One answer for each dialog the message leads to, in the order they appear. The row with two
    // answers goes on from the alert to the save panel and cancels there.
    std::vector<Json::Value> answers;
    std::string reply;
    std::vector<std::string> dialogs;
    std::vector<std::string> sent;
    // The growth of the refused-quit count, not its total: cancelling the ask-for-save sheet or
    // the save panel adds 1, cancelling one of the other sheets adds 0.
    size_t refused;
  };
  const std::string other = dir / "other.gf";
  const std::vector<std::string> saveInPlace = {id(26000, 26100), id(10000, 10102),
                                                id(11000, 11109)};
  // The last message tells how the action ended: 11109 where it goes on, 11108 where it was
  // cancelled. A confirmed revert ends in 11108 too.
  const std::vector<Case> cases = {
      {26103, {Session::Button(0)}, "{}", {askForSave}, saveInPlace, 0},
      {26103, {Session::Button(1)}, "{}", {askForSave}, {id(11000, 11109)}, 0},
      {26103, {Session::Button(2)}, "{}", {askForSave}, {id(11000, 11108)}, 1},
      {26104,
       {Session::Button(0, other)},
       "{}",
       {savePanel},
       {id(26000, 26102), id(10000, 10102), id(11000, 11109)},
       0},
      {26104, {Session::Button(1)}, "{}", {savePanel}, {id(11000, 11108)}, 1},
      {26105,
       {Session::Button(0), Session::Button(1)},
       "{}",
       {needsSaving, savePanel},
       {id(11000, 11108)},
       1},
      {26105, {Session::Button(1)}, "{}", {needsSaving}, {id(11000, 11108)}, 0},
      {26107, {Session::Button(0)}, "", {autoSave}, saveInPlace, 0},
      {26107, {Session::Button(1)}, "", {autoSave}, {id(11000, 11108)}, 0},
      {26108,
       {Session::Button(0)},
       "",
       {revert},
       {id(26000, 26109), id(10000, 10105), id(11000, 11108)},
       0},
      // A revert left pending would be applied by any later 11109.
      {26108, {Session::Button(1)}, "", {revert}, {id(11000, 11108)}, 0},
  };
  // No row expects 11111; it is watched so that its appearance would fail the comparison.
  const std::vector<std::string> watched = {id(26000, 26100), id(26000, 26102), id(26000, 26109),
                                            id(10000, 10102), id(10000, 10105), id(11000, 11111),
                                            id(11000, 11108), id(11000, 11109)};
  for (const auto& c : cases) {
    const std::string name =
        std::to_string(c.message) + " button " + std::to_string(c.answers[0]["button"].asInt());
    // Journal and refusals add up over all rows, so the totals so far are the starting point for
    // this row's share.
    const size_t shown = session->Journal("ShowDialog").size();
    const size_t refused = RefusedQuits();
    const size_t mark = session->Mark();
    session->Answer(c.answers);
    EXPECT_EQ(session->Route(eInterfaceSaveActions, c.message), c.reply) << name;

    std::vector<std::string> dialogs;
    const auto journal = session->Journal("ShowDialog");
    for (size_t i = shown; i < journal.size(); ++i) {
      const Json::Value& d = journal[i];
      // Flattens a dialog into the layout of the expected strings, so that a mismatch prints the
      // whole dialog. Alerts end with their buttons, panels with their file types and proposed
      // name.
      dialogs.push_back(d["kind"].asString() + "|" + d["message"].asString() + "|" +
                        d["informative"].asString() + "|" +
                        (d["kind"] == "alert" ? text(d["buttons"])
                                              : text(d["file_types"]) + d["file_name"].asString()));
      EXPECT_TRUE(d["sheet"].asBool()) << name;
    }
    EXPECT_EQ(dialogs, c.dialogs) << name;
    EXPECT_EQ(only(session->Trail(mark), watched), c.sent) << name;
    EXPECT_EQ(RefusedQuits(), refused + c.refused) << name;
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n") << name;
  }
  // Written by the 26104 row whose panel was answered with this path.
  EXPECT_TRUE(exists(other));
}

TEST_F(SaveOpenTest, AskingToSaveBringsTheMainWindowForward) {
  session->Answer({Session::Button(1)});
  const size_t shown = session->Journal("ShowWindow").size();
  session->Route(eInterfaceSaveActions, eMsgSaveActionsShowAskForSave);
  const auto windows = session->Journal("ShowWindow");
  // Has to stop the test on a mismatch, because back() on an empty journal is undefined.
  ASSERT_EQ(windows.size(), shown + 1);
  EXPECT_EQ(windows.back()["window"], "main");
}

// The box starts cleared each time; each click is stored at once (0 while
// ticked), whichever button ends the sheet.
TEST_F(SaveOpenTest, TheAlwaysSaveCheckboxIsStoredAtEachClick) {
  struct Case {
    Json::Value answer;
    std::vector<std::string> stored;
    std::string setting;
  };
  // The first click ticks the box and the second clears it, so 0 is stored, then 1, and the
  // setting reads true at the end.
  Json::Value twice = Session::Button(1);
  twice["clicks"] = 2;
  Json::Value ticked = Session::Button(1);
  ticked["checkbox"] = true;
  // The order matters: the last row clicks nothing and still reads the false stored by the row
  // before it. Its box must start cleared all the same, which shows that the box does not mirror
  // the setting.
  const std::vector<Case> cases = {
      {twice,
       {R"({"show_save_alert":0})", R"({"show_save_alert":1})"},
       "{\"show_save_alert\":true}\n"},
      {ticked, {R"({"show_save_alert":0})"}, "{\"show_save_alert\":false}\n"},
      {Session::Button(1), {}, "{\"show_save_alert\":false}\n"},
  };
  for (const auto& c : cases) {
    const size_t mark = session->Mark();
    session->Answer({c.answer});
    session->Route(eInterfaceSaveActions, eMsgSaveActionsShowAutoSaveWhenPublish);
    const auto sheet = session->Journal("ShowDialog").back();
    EXPECT_EQ(sheet["checkbox"], "Always save without asking");
    EXPECT_EQ(sheet["checkbox_state"], false);
    EXPECT_EQ(session->TextsOf(mark, eMsgPrefsSetShowSaveAlert), c.stored)
        << c.answer.toStyledString();
    EXPECT_EQ(session->Route(eControllerPreferences, eMsgPrefsGetShowSaveAlert), c.setting);
  }
}

// Before a publish or an export: what is saved, asked or continued.
TEST_F(SaveOpenTest, ThePublishAndExportCheckSavesOnlyWhatNeedsIt) {
  session->EditProject(image);
  const std::string target = dir / "menu.gf";
  struct Case {
    std::string name;
    bool save;
    bool changes;
    bool ask;
    std::vector<std::string> sent;
    bool rewritten;
  };
  // The first two rows need a project without a file, so they have to stay ahead of the rows that
  // save.
  const std::vector<Case> cases = {
      {"never saved", false, true, true, {id(26000, 26105), id(11000, 11108)}, false},
      {"never saved, unchanged", false, false, true, {id(26000, 26105), id(11000, 11108)}, false},
      {"saved, unchanged", true, false, true, {id(11000, 11109)}, false},
      {"saved, changed", true, true, true, {id(26000, 26107), id(11000, 11108)}, false},
      {"saved, changed, no sheet",
       true,
       true,
       false,
       {id(26000, 26102), id(10000, 10102), id(11000, 11109)},
       true},
  };
  for (const auto& c : cases) {
    // Saves once, at the first row that asks for it; later rows find a path already set. It comes
    // before the inode and the mark are taken, so creating the file does not count as a rewrite.
    if (c.save && session->ProjectPath().empty()) SaveAs(target);
    session->SetChanges(c.changes);
    session->Route(eControllerPreferences, eMsgPrefsSetShowSaveAlert,
                   c.ask ? "{\"show_save_alert\":1}" : "{\"show_save_alert\":0}");
    const ino_t before = inodeOf(target);
    const size_t mark = session->Mark();
    // Rows ending in 11108 are those that show a sheet. The others get no answer, as they have no
    // dialog to use it up.
    const bool sheet = c.sent.back() == id(11000, 11108);
    if (sheet) session->Answer({Session::Button(1)});  // cancels it
    EXPECT_EQ(session->Route(eInterfaceSaveActions, eMsgSaveActionsPublishExportSaveDialog), "{}")
        << c.name;
    EXPECT_EQ(only(session->Trail(mark), {id(26000, 26102), id(26000, 26105), id(26000, 26107),
                                          id(10000, 10102), id(11000, 11108), id(11000, 11109)}),
              c.sent)
        << c.name;
    EXPECT_EQ(inodeOf(target) != before, c.rewritten) << c.name;
    if (c.sent.front() == id(26000, 26102)) {
      const Json::Value request =
          JsonHelper::ReadStringToJson(session->TextsOf(mark, eMsgSaveActionsSaveProject).at(0));
      EXPECT_EQ(request["path"], target);
      EXPECT_EQ(request["saved"], true);
    }
  }
}

// No normalisation on the way: a composed letter stays composed.
TEST_F(SaveOpenTest, ChosenPathsArePassedOnByteForByte) {
  session->EditProject(image);
  // Spelled as bytes to fix the form: the composed é is C3 A9, the decomposed one is e followed by
  // CC 81. Both names look alike, but a file system that compares bytes keeps them apart.
  const std::string composed = dir / "Caf\xC3\xA9 Men\xC3\xBC.gf";
  const std::string decomposed = dir / "Cafe\xCC\x81 Menu\xCC\x88.gf";
  size_t mark = session->Mark();
  SaveAs(composed);
  EXPECT_EQ(JsonHelper::ReadStringToJson(
                session->TextsOf(mark, eMsgSaveActionsSaveProject).at(0))["path"],
            composed);
  EXPECT_TRUE(exists(composed));
  EXPECT_FALSE(exists(decomposed));

  // A fresh mark keeps the messages of the save out of the check on the open.
  mark = session->Mark();
  OpenWithPanel(composed);
  const Json::Value request =
      JsonHelper::ReadStringToJson(session->TextsOf(mark, eMsgOpenProjectApply).at(0));
  EXPECT_EQ(request["path"], composed);
  // This member asks for the saved page; a request without it applies the project as new.
  EXPECT_TRUE(request.isMember("open_web_saved"));
  EXPECT_EQ(session->ProjectPath(), composed);
}

}  // namespace
}  // namespace gf::test
