#include "Interfaces/IOpenProject.h"
#include "Interfaces/ISaveActions.h"
#include "SaveOpenFixture.h"

namespace gf::test {
namespace {

// What an open leaves for the user to see.
struct OpenedState {
  Files templateFiles;
  std::string layout;
  std::string path;
  std::string title;
  std::string firstRecent;
  bool operator==(const OpenedState& other) const {
    return templateFiles == other.templateFiles && layout == other.layout && path == other.path &&
           title == other.title && firstRecent == other.firstRecent;
  }
};

class RoundTripTest : public SaveOpenTest {
 protected:
  OpenedState State() {
    return {filesBelow(session->Template()), session->LayoutName(), session->ProjectPath(),
            LastTitle(), RecentProjects()[0]["path"].asString()};
  }
  // A new project; the page reports nothing unsaved.
  void NewProject() {
    session->SetChanges(false);
    session->Route(eControllerApp, eMsgAppNewProject);
  }
  int RecentIdOf(const std::string& path) {
    for (const auto& project : RecentProjects())
      if (project["path"] == path) return project["id"].asInt();
    return -1;
  }
};

TEST_F(RoundTripTest, ASavedProjectComesBackAsItWasSaved) {
  session->EditProject(image);
  const std::string target = dir / "Spring Menu.final.gf";
  SaveAs(target);
  EXPECT_EQ(session->LayoutName(), "Spring Menu");
  const Files saved = filesBelow(session->Template());
  const Files archive = [&] {
    runProgram({"/usr/bin/unzip", "-q", target, "-d", dir / "archive"});
    return filesBelow(dir / "archive");
  }();

  NewProject();
  ASSERT_EQ(session->ProjectPath(), "");
  writeFile(session->Template() + "/stylesheets/style.css", "/* after New */");
  ::unlink((session->Template() + "/images/uploads/icons/My_Logo.png").c_str());
  OpenWithPanel(target);

  const Files opened = filesBelow(session->Template());
  for (const auto& [name, content] : saved) {
    const bool kept = name.rfind("stylesheets/", 0) == 0 || name.rfind("images/", 0) == 0 ||
                      name == "settings.json";
    if (!kept) continue;
    ASSERT_EQ(opened.count(name), 1u) << name;
    EXPECT_TRUE(opened.at(name) == content) << name;
  }
  EXPECT_EQ(opened.at("images/uploads/icons/My_Logo.png"), readFile(image));
  EXPECT_EQ(opened.at("index.html"), archive.at("indexbackup.html"));
  EXPECT_EQ(differences(filesBelow(Session::Resources() + "/editor/themes/horizontal"),
                        filesBelow(session->Template() + "/themes")),
            "");
  EXPECT_EQ(session->LayoutName(), "Spring Menu.final");
  EXPECT_EQ(LastTitle(), "Glintforge - Spring Menu.final.gf");
  EXPECT_EQ(RecentProjects()[0]["path"], target);
  EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
}

// An older project file may hold a folder named in ISO-8859-1: the save
// keeps it (it used to fail as a whole at such a folder).
TEST_F(RoundTripTest, AFolderWhoseNameIsNotUtf8IsSavedAndComesBack) {
  session->EditProject(image);
  writeFile(session->Template() + "/images/uploads/caf\xE9/pic.png", "latin");
  const std::string target = dir / "menu.gf";
  SaveAs(target);
  ASSERT_EQ(session->ProjectPath(), target);

  NewProject();
  OpenWithPanel(target);
  EXPECT_EQ(readFile(session->Template() + "/images/uploads/caf\xE9/pic.png"), "latin");
  EXPECT_EQ(session->ProjectPath(), target);
}

// The open panel, the recent-projects menu, the desktop and a file handed
// over at start-up all show the project's saved page.
TEST_F(RoundTripTest, EveryWayToOpenReachesTheSameState) {
  session->EditProject(image);
  const std::string target = dir / "menu.gf";
  SaveAs(target);

  NewProject();
  OpenWithPanel(target);
  const OpenedState fromPanel = State();

  NewProject();
  Json::Value recent(Json::objectValue);
  recent["id"] = RecentIdOf(target);
  const size_t mark = session->Mark();
  session->Route(eControllerApp, eMsgAppOpenRecentProject, recent);
  EXPECT_EQ(session->TextsOf(mark, eMsgPrefsGetRecentProjectInfo).size(),
            3u);  // twice checking, once applying
  EXPECT_TRUE(State() == fromPanel);

  NewProject();
  Json::Value handed(Json::objectValue);
  handed["path"] = target;
  session->Route(eControllerApp, eMsgAppOpenFinderProject, handed);
  EXPECT_TRUE(State() == fromPanel);
  // The handed-over path was used up.
  session->Route(eInterfaceOpenProject, eMsgOpenFinderProjectApply);
  EXPECT_EQ(AlertMessages().back(), IOpenProject::OpenFailedMessage(""));
  session->Answer({Session::Button(0)});

  ASSERT_EQ(session->Finish(), 0);
  session = std::make_unique<Session>(home);
  session->Route(eInterfaceOpenProject, eMsgOpenProjectApply,
                 IOpenProject::OpenSavedPageRequest(target));
  EXPECT_TRUE(State() == fromPanel);
}

// A confirmed revert brings back the design of the last save, as opening
// the saved file shows it, and the model as it was saved; the page is
// loaded afresh (nothing changed) and Save is disabled.
TEST_F(RoundTripTest, RevertBringsBackTheSavedDesignAndModel) {
  session->EditProject(image);
  const std::string target = dir / "Spring Menu.final.gf";
  SaveAs(target);
  const std::string savedModel = session->Route(eControllerProject, eMsgProjectGetData);
  const std::string savedTitle = LastTitle();

  // Changes after the save: the template's files, a new upload, the model.
  writeFile(session->Template() + "/stylesheets/style.css", "/* changed after the save */");
  writeFile(session->Template() + "/settings.json", "{\"menu\":[{\"label\":\"Unsaved\"}]}");
  writeFile(dir / "later.png", randomBytes(512, 2));
  Json::Value upload(Json::objectValue);
  upload["file"] = dir / "later.png";
  upload["type"] = "{\"type\":\"backgrounds\"}";
  session->Route(eControllerApp, eMsgAppUploadFile, upload);
  Json::Value typed(Json::objectValue);
  typed["user_email"] = "changed@example.com";
  session->Route(eControllerProject, eMsgProjectSetData, typed);
  session->SetChanges(true);

  const size_t loads = session->Journal("LoadPage").size();
  const size_t mark = session->Mark();
  session->Answer({Session::Button(0)});  // "Revert"
  session->Route(eControllerApp, eMsgAppRevertProject);
  const Files reverted = filesBelow(session->Template());
  EXPECT_EQ(session->Route(eControllerProject, eMsgProjectGetData), savedModel);
  EXPECT_EQ(session->ProjectPath(), target);
  EXPECT_EQ(LastTitle(), savedTitle);
  EXPECT_EQ(session->Journal("LoadPage").size(), loads + 1);
  EXPECT_EQ(only(session->Trail(mark), {id(26000, 26109), id(10000, 10105), id(11000, 11111),
                                        id(14000, 14104), id(22000, 22110), id(11000, 11108)}),
            (std::vector<std::string>{id(26000, 26109), id(10000, 10105), id(14000, 14104),
                                      id(22000, 22110), id(11000, 11108)}));
  EXPECT_TRUE(session->ErrorsSince(mark).empty());
  EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");

  // The same design as the saved file opened.
  NewProject();
  OpenWithPanel(target);
  EXPECT_EQ(differences(filesBelow(session->Template()), reverted), "");
  EXPECT_EQ(reverted.count("images/uploads/backgrounds/later.png"), 0u);
  EXPECT_NE(reverted.at("stylesheets/style.css"), "/* changed after the save */");
}

// The template folder that a revert or an open moves into the working copy
// is a folder like any other the program makes: every folder in it has the
// mode a new folder gets under the user's umask.
TEST_F(RoundTripTest, ARevertedOrOpenedTemplateHasTheModesOfNewFolders) {
  const std::string target = dir / "Spring Menu.gf";
  // The folders of the template whose mode is another, with that mode.
  const auto otherModes = [this](unsigned mode) {
    std::map<std::string, std::string> other = folderModes(session->Template());
    EXPECT_GT(other.size(), 2u) << "the template has folders";
    for (auto it = other.begin(); it != other.end();)
      it = it->second == octalMode(mode) ? other.erase(it) : std::next(it);
    return other;
  };
  for (const unsigned umask : {022u, 027u}) {
    SCOPED_TRACE("umask " + octalMode(umask));
    ASSERT_EQ(session->Finish(), 0) << session->Stderr();
    const UmaskScope scope(umask);
    session = std::make_unique<Session>(home);
    session->EditProject(image);
    SaveAs(target);

    session->SetChanges(true);
    session->Answer({Session::Button(0)});  // "Revert"
    session->Route(eControllerApp, eMsgAppRevertProject);
    ASSERT_EQ(session->ProjectPath(), target);
    EXPECT_EQ(otherModes(0777 & ~umask), (std::map<std::string, std::string>{})) << "after Revert to Saved";

    NewProject();
    OpenWithPanel(target);
    ASSERT_EQ(session->ProjectPath(), target);
    EXPECT_EQ(otherModes(0777 & ~umask), (std::map<std::string, std::string>{})) << "after Open";
  }
}

// A project never saved has no saved design: its revert starts the
// pristine templates again, as before; a saved file that has gone leaves
// everything as it is, with an alert.
TEST_F(RoundTripTest, RevertWithoutAUsableSavedFile) {
  session->EditProject(image);
  size_t mark = session->Mark();
  session->Answer({Session::Button(0)});
  session->Route(eControllerApp, eMsgAppRevertProject);
  EXPECT_EQ(only(session->Trail(mark), {id(10000, 10105), id(11000, 11111), id(14000, 14104),
                                        id(11000, 11108)}),
            (std::vector<std::string>{id(10000, 10105), id(11000, 11111), id(11000, 11108)}));

  session->EditProject(image);
  const std::string target = dir / "gone.gf";
  SaveAs(target);
  writeFile(session->Template() + "/stylesheets/style.css", "/* unsaved */");
  Json::Value typed(Json::objectValue);
  typed["user_email"] = "typed@example.com";
  session->Route(eControllerProject, eMsgProjectSetData, typed);
  ::unlink(target.c_str());
  const Files before = filesBelow(session->Working());
  const size_t loads = session->Journal("LoadPage").size();
  mark = session->Mark();
  session->Answer({Session::Button(0)});
  session->Route(eControllerApp, eMsgAppRevertProject);
  EXPECT_EQ(differences(before, filesBelow(session->Working())), "");
  EXPECT_EQ(AlertMessages().back(), ISaveActions::RevertFailedMessage("gone.gf"));
  EXPECT_EQ(JsonHelper::ReadStringToJson(session->Route(eControllerProject, eMsgProjectGetData))["user_email"],
            "typed@example.com");
  EXPECT_EQ(session->Journal("LoadPage").size(), loads);
  EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
}

TEST_F(RoundTripTest, ARecentProjectWhoseFileIsGoneIsDroppedWithAnAlert) {
  session->EditProject(image);
  const std::string target = dir / "gone.gf";
  SaveAs(target);
  const int recentId = RecentIdOf(target);
  ::unlink(target.c_str());
  const Files before = filesBelow(session->Working());

  Json::Value recent(Json::objectValue);
  recent["id"] = recentId;
  const size_t mark = session->Mark();
  session->Route(eControllerApp, eMsgAppOpenRecentProject, recent);
  EXPECT_EQ(only(session->Trail(mark),
                 {id(20000, 20106), id(13000, 13103), id(20000, 20105), id(22000, 22100),
                  id(17000, 17100), id(11000, 11108), id(28000, 28104)}),
            (std::vector<std::string>{id(20000, 20106), id(20000, 20106), id(13000, 13103),
                                      id(20000, 20105), id(22000, 22100), id(17000, 17100),
                                      id(11000, 11108)}));
  EXPECT_EQ(session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog),
            std::vector<std::string>{
                R"({"message":"The project does not longer exist","okButton":"Ok"})"});
  EXPECT_EQ(RecentIdOf(target), -1);
  EXPECT_EQ(differences(before, filesBelow(session->Working())), "");
  EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
}

// A store written by an older build or another tool may hold a recent
// project whose path is not UTF-8 (Latin-1 "caf\xE9.gf"), whose file is
// there. Its ISO-8859-1 reading names another file: one that is not there
// (the entry was dropped as gone) or a UTF-8 namesake (listed, and opened
// in its place). Such an entry is neither listed, nor dropped, nor opened.
TEST_F(RoundTripTest, ARecentProjectWhosePathIsNotUtf8IsKeptAndOpensNothingElse) {
  const std::string kept = dir / "kept.gf";
  writeFile(kept, "zip");
  Json::Value entry(Json::objectValue);
  entry["filename"] = "kept.gf";
  entry["path"] = kept;
  session->Route(eControllerPreferences, eMsgPrefsSaveRecentProject, entry);
  ASSERT_EQ(session->Finish(), 0) << session->Stderr();

  const std::string database = home + "/.local/share/Quillfern Software/Common/SharedSettings.qfs";
  const auto sql = [&database](const std::string& query) {
    const RunResult run = runProgram({"/usr/bin/sqlite3", database, query});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  const auto hex = [](const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) out += {digits[c >> 4], digits[c & 0xF]};
    return out;
  };
  const struct {
    std::string name;   // as stored
    std::string shown;  // read as ISO-8859-1
    bool namesakeIsThere;  // a file at the whole path read so
  } cases[] = {{"caf\xE9.gf", "caf\xC3\xA9.gf", true}, {"men\xFC.gf", "men\xC3\xBC.gf", false}};
  for (const auto& c : cases) {
    writeFile(dir / c.name, "a project");
    if (c.namesakeIsThere) writeFile(JsonHelper::ToValidUtf8(dir / c.name), "another project");
    sql("INSERT INTO TRecentProjects(IDApp, ProjectName, ProjectPath) SELECT IDApp, CAST(X'" +
        hex(c.name) + "' AS TEXT), CAST(X'" + hex(dir / c.name) + "' AS TEXT) FROM TRecentProjects LIMIT 1;");
  }
  const std::string storedRows = sql("SELECT IDProject, hex(ProjectPath) FROM TRecentProjects ORDER BY 1;");

  // The start-up fills the menu; the driver answers once it is done.
  session = std::make_unique<Session>(home);
  std::vector<std::string> listed;
  for (const auto& project : RecentProjects()) listed.push_back(project["path"].asString());
  EXPECT_EQ(listed, std::vector<std::string>{kept});
  EXPECT_TRUE(only(session->Trail(0), {id(20000, 20105)}).empty());
  std::vector<std::string> menu;
  for (const auto& fill : session->Journal("SetMenuItems"))
    if (fill["menu"] == "recent") {
      menu.clear();
      for (const auto& item : fill["items"]) menu.push_back(item["title"].asString());
    }
  EXPECT_EQ(menu, std::vector<std::string>{"kept.gf"});
  const std::vector<std::string> errors = session->ErrorsSince(0);
  for (const auto& c : cases)
    EXPECT_TRUE(contains(errors, "GetRecentProjects: left out " + dir / c.shown +
                                     " (shown as ISO-8859-1): its path is not UTF-8"))
        << c.shown;

  // Asked for by its id all the same: the user is told, nothing else opens.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = sql("SELECT IDProject FROM TRecentProjects WHERE ProjectPath = CAST(X'" +
                                hex(dir / c.name) + "' AS TEXT);");
    ASSERT_FALSE(key.empty()) << "the entry was dropped";
    Json::Value recent(Json::objectValue);
    recent["id"] = std::stoi(key);
    const size_t mark = session->Mark();
    session->Route(eControllerApp, eMsgAppOpenRecentProject, recent);
    EXPECT_EQ(only(session->Trail(mark), {id(13000, 13103), id(20000, 20105), id(17000, 17100),
                                          id(11000, 11108), id(28000, 28104), id(13000, 13112)}),
              (std::vector<std::string>{id(17000, 17100), id(11000, 11108)}));
    EXPECT_EQ(AlertMessages().back(), IOpenProject::PathNotUtf8Message(c.shown));
    EXPECT_EQ(session->ProjectPath(), "");
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
  }
  EXPECT_EQ(sql("SELECT IDProject, hex(ProjectPath) FROM TRecentProjects ORDER BY 1;"), storedRows);
}

// "Save..." in the ask-for-save sheet rewrites the recent list; the open
// project's own entry is still found by its path.
TEST_F(RoundTripTest, TheOpenProjectsOwnRecentEntryOpensAfterSavingFirst) {
  session->EditProject(image);
  const std::string target = dir / "current.gf";
  SaveAs(target);
  // Another entry after it, so that saving the project again gives its
  // entry a new id.
  writeFile(dir / "other.gf", "x");
  Json::Value other(Json::objectValue);
  other["filename"] = "other.gf";
  other["path"] = dir / "other.gf";
  session->Route(eControllerPreferences, eMsgPrefsSaveRecentProject, other);
  writeFile(session->Template() + "/stylesheets/style.css", "/* unsaved */");
  session->SetChanges(true);

  Json::Value recent(Json::objectValue);
  recent["id"] = RecentIdOf(target);
  session->Answer({Session::Button(0)});  // "Save..."
  const size_t mark = session->Mark();
  session->Route(eControllerApp, eMsgAppOpenRecentProject, recent);
  EXPECT_NE(RecentIdOf(target), recent["id"].asInt());
  EXPECT_EQ(only(session->Trail(mark), {id(26000, 26103), id(10000, 10102), id(28000, 28104),
                                        id(10000, 10108), id(17000, 17100)}),
            (std::vector<std::string>{id(26000, 26103), id(10000, 10102), id(28000, 28104),
                                      id(10000, 10108)}));
  EXPECT_EQ(session->ProjectPath(), target);
  EXPECT_EQ(readFile(session->Template() + "/stylesheets/style.css"), "/* unsaved */");
}

// The chosen file opens even when its entry is gone by the time of the
// open: pushed out of the ten by the save the sheet asked for, or removed
// while the sheet was open.
TEST_F(RoundTripTest, ARecentEntryGoneBeforeTheOpenStillOpensTheChosenFile) {
  session->EditProject(image);
  const std::string target = dir / "listed.gf";
  SaveAs(target);
  NewProject();
  OpenWithPanel(target);
  const OpenedState fromPanel = State();
  for (int other = 1; other < 10; ++other) {
    const std::string path = dir / ("other" + std::to_string(other) + ".gf");
    writeFile(path, "x");
    Json::Value entry(Json::objectValue);
    entry["filename"] = "other" + std::to_string(other) + ".gf";
    entry["path"] = path;
    session->Route(eControllerPreferences, eMsgPrefsSaveRecentProject, entry);
  }
  ASSERT_EQ(RecentProjects().size(), 10u);

  for (const bool pushedOut : {true, false}) {
    SCOPED_TRACE(pushedOut ? "pushed out by the save" : "removed while the sheet was open");
    NewProject();
    session->EditProject(image);
    session->SetChanges(true);
    Json::Value recent(Json::objectValue);
    recent["id"] = RecentIdOf(target);
    ASSERT_NE(recent["id"].asInt(), -1);
    const std::string other = dir / (pushedOut ? "unsaved.gf" : "unsaved-again.gf");
    const size_t mark = session->Mark();
    if (pushedOut) {
      session->Answer({Session::Button(0), Session::Button(0, other)});  // "Save...", the panel
      session->Route(eControllerApp, eMsgAppOpenRecentProject, recent);
      EXPECT_TRUE(exists(other));
    } else {
      session->Route(eControllerApp, eMsgAppOpenRecentProject, recent);  // the sheet stays open
      session->Route(eControllerPreferences, eMsgPrefsDeleteRecentProject, recent);
      EXPECT_EQ(RecentIdOf(target), -1);
      session->Answer({Session::Button(1)});  // "Don't Save"
      session->Route(eControllerApp, eMsgAppGetCurrentAction);
    }
    EXPECT_EQ(session->TextsOf(mark, eMsgAlertsDisplayEditorAlertDialog).size(), 0u);
    EXPECT_TRUE(State() == fromPanel);
    EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
  }
}

// A quit held back for a save goes ahead only once the file is written.
TEST_F(RoundTripTest, QuittingWaitsForTheSave) {
  session->EditProject(image);
  session->SetChanges(true);

  const std::string missing = dir / "no such folder/menu.gf";
  session->Answer({Session::Button(0), Session::Button(0, missing)});  // "Save...", then the panel
  session->Route(eControllerApp, eMsgAppSaveProjectAndExit);
  EXPECT_EQ(RefusedQuits(), 1u);
  EXPECT_EQ(AlertMessages().back(), ISaveActions::SaveFailedMessage(missing));
  EXPECT_EQ(PendingAction(), "{\"enum\":11200}\n");
  EXPECT_TRUE(session->Journal("AnswerPendingQuit").size() == 1u);
  session->Answer({Session::Button(0)});  // the alert

  const std::string target = dir / "menu.gf";
  session->Answer({Session::Button(0), Session::Button(0, target)});
  session->Route(eControllerApp, eMsgAppSaveProjectAndExit);
  EXPECT_EQ(session->Finish(), 0);
  EXPECT_TRUE(exists(target));
  const auto answers = session->Journal("AnswerPendingQuit");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers.back()["terminate"], true);
}

}  // namespace
}  // namespace gf::test
